// The login dialog's decisions, without a window.

#include "dialogs/LoginLogic.h"

#include <gtest/gtest.h>

using dialogs::ClassifyLoginAnswer;
using dialogs::LoginOutcome;

// Answers are checked in the dialog's own order: a "-1" or a page start comes first, then the
// credential and blocked codes, then the silent codes, and anything else counts as accepted.
TEST(LoginClassification, AnswersInTheDialogsOrder) {
    const struct {
        const char* answer;
        LoginOutcome outcome;
    } cases[] = {
        {"-1", LoginOutcome::ConnectionError},
        {"<HTML><BODY>Vekil</BODY></HTML>", LoginOutcome::ConnectionError},
        {"<HTML>", LoginOutcome::ConnectionError},
        // The tag at the start counts as a page in either case, blanks and line breaks before it ignored.
        {"<html><body>x</body></html>", LoginOutcome::ConnectionError},
        {" <HTML>", LoginOutcome::ConnectionError},
        {"\r\n<html>", LoginOutcome::ConnectionError},
        {"<Html>", LoginOutcome::Accepted},
        {"x<HTML>", LoginOutcome::Accepted},
        {"01", LoginOutcome::WrongCredentials},
        {"03", LoginOutcome::WrongCredentials},
        {"04", LoginOutcome::Blocked},
        {"05", LoginOutcome::Blocked},
        {"02", LoginOutcome::SilentCode},
        {"-2", LoginOutcome::SilentCode},
        {"13", LoginOutcome::SilentCode},
        {"", LoginOutcome::SilentCode},
        // Fragments of the code list count as codes too.
        {"1", LoginOutcome::SilentCode},
        {"0", LoginOutcome::SilentCode},
        {",", LoginOutcome::SilentCode},
        {"1,02", LoginOutcome::SilentCode},
        {"14", LoginOutcome::Accepted},
        {"1000\nTAVRILO\nDEMO\n", LoginOutcome::Accepted},
        // A code is read without the blanks and line breaks around it.
        {"01 ", LoginOutcome::WrongCredentials},
        {" 01 ", LoginOutcome::WrongCredentials},
        {"01\r\n", LoginOutcome::WrongCredentials},
        {"\t05\r\n", LoginOutcome::Blocked},
        // A lone line feed ends the credit of an account without sender names.
        {"10\n", LoginOutcome::Accepted},
        {"-1\r\n", LoginOutcome::ConnectionError},
        {"02\r\n", LoginOutcome::SilentCode},
        {" \r\n", LoginOutcome::SilentCode},
        {"0 1", LoginOutcome::Accepted},
    };
    // The answer is printed in quotes on failure, so leading and trailing blanks in it can be
    // seen.
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyLoginAnswer(c.answer), c.outcome) << '"' << c.answer << '"';
    }
}

// Only the three failing outcomes carry text; SilentCode and Accepted give nullptr, which the
// dialog takes as no box.
TEST(LoginClassification, EachFailingOutcomeHasItsMessage) {
    EXPECT_STREQ(
        dialogs::LoginOutcomeMessage(LoginOutcome::ConnectionError),
        "Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\nİnternet Bağlantınız kapalı "
        "olabilir ya da bir güvenlik uygulaması internet bağlantınızı kontrol ediyor olabilir.");
    EXPECT_STREQ(
        dialogs::LoginOutcomeMessage(LoginOutcome::WrongCredentials),
        "Girmiş olduğunuz kullanıcı bilgilerinde hata var.\r\nLütfen bilgilerinizi kontrol edip tekrar "
        "deneyiniz.");
    EXPECT_STREQ(dialogs::LoginOutcomeMessage(LoginOutcome::Blocked),
                 "Kullanıcı bilgileri mesaj merkezine gönderilemiyor\r\nBilgisayarınızdaki güvenlik "
                 "uygulamalarından biri internet bağlantınızı denetliyor olabilir.");
    EXPECT_EQ(dialogs::LoginOutcomeMessage(LoginOutcome::SilentCode), nullptr);
    EXPECT_EQ(dialogs::LoginOutcomeMessage(LoginOutcome::Accepted), nullptr);
}

TEST(LoginInput, EmptyOrOneBlankIsMissing) {
    const struct {
        const char* value;
        bool missing;
    } cases[] = {{"", true}, {" ", true}, {"  ", false}, {"a", false}, {" a", false}, {"\t", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(dialogs::IsMissingLoginValue(c.value), c.missing) << '"' << c.value << '"';
    }
}

TEST(LoginInput, RequestNameByGateway) {
    // The Tavrilo gateway joins name and client code with a hyphen, even when the code is empty;
    // Nettaro sends the bare name.
    EXPECT_EQ(dialogs::LoginRequestName("Tavrilo", "ali", "4711"), "ali-4711");
    EXPECT_EQ(dialogs::LoginRequestName("Tavrilo", "ali", ""), "ali-");
    EXPECT_EQ(dialogs::LoginRequestName("Nettaro", "ali", "4711"), "ali");
}
