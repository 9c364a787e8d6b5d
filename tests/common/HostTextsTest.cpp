// Texts that name the host: the host's own name, its locative by Turkish vowel harmony and consonant
// hardening, the sender of an incoming-SMS item, and the notification a poll that filed messages shows.

#include "common/HostTexts.h"
#include "common/State.h"
#include "hostapi/HostApi.h"

#include <gtest/gtest.h>

namespace {

// A host with a fixed name whose notify calls are kept in shown as "title|text", in call order.
// The other members return null or throw, so a text that reaches them fails the test.
class NamedHost final : public host::Application {
public:
    explicit NamedHost(std::string name) : m_name(std::move(name)) {}
    std::shared_ptr<host::Namespace> getNamespace(const std::string&) override { return nullptr; }
    std::shared_ptr<host::Explorer> activeExplorer() override { return nullptr; }
    host::Explorers& explorers() override { throw host::HostError("none"); }
    host::SubscriptionPtr onOptionsPagesAdd(std::function<void(host::PropertyPages&)>) override {
        return nullptr;
    }
    std::string name() const override { return m_name; }
    void notify(const std::string& title, const std::string& text) override {
        shown.push_back(title + "|" + text);
    }
    std::vector<std::string> shown;

private:
    std::string m_name;
};

struct LocativeCase {
    const char* name;
    const char* expected;
};

// The suffix follows the last vowel and the last letter. Outlook (o, k) gives 'ta, Thunderbird (i,
// d) gives 'de, Evolution (o, n) gives 'da, and Göç (ö, ç) gives 'te.
class LocativeTest : public ::testing::TestWithParam<LocativeCase> {};

TEST_P(LocativeTest, FollowsTheLastVowelAndTheLastLetter) {
    EXPECT_EQ(mdlGenel::Locative(GetParam().name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LocativeTest,
    ::testing::Values(LocativeCase{"Outlook", "Outlook'ta"}, LocativeCase{"Thunderbird", "Thunderbird'de"},
                      LocativeCase{"mailhost", "mailhost'ta"}, LocativeCase{"Evolution", "Evolution'da"},
                      LocativeCase{"Kmail", "Kmail'de"}, LocativeCase{"Sylpheed", "Sylpheed'de"},
                      LocativeCase{"Göç", "Göç'te"}));

class HostNameTest : public ::testing::Test {
protected:
    // OutlookApp is global, so it is reset after each test and a host set in one test cannot reach
    // the next.
    void TearDown() override { mdlGenel::OutlookApp.reset(); }
};

TEST_F(HostNameTest, TextsNameTheHostOrOutlookWhenNoneIsNamed) {
    // Both with no host at all and with a host whose name is empty, the texts fall back to
    // Outlook.
    mdlGenel::OutlookApp.reset();
    EXPECT_EQ(mdlGenel::HostBookName(), "Outlook Adres Defteri");
    EXPECT_EQ(mdlGenel::HostLocative(), "Outlook'ta");
    mdlGenel::OutlookApp = std::make_shared<NamedHost>("");
    EXPECT_EQ(mdlGenel::HostName(), "Outlook");
    mdlGenel::OutlookApp = std::make_shared<NamedHost>("Thunderbird");
    EXPECT_EQ(mdlGenel::HostBookName(), "Thunderbird Adres Defteri");
    EXPECT_EQ(mdlGenel::HostLocative(), "Thunderbird'de");
}

TEST_F(HostNameTest, FilingNotificationGivesTheCountAndTheFirstSender) {
    auto host = std::make_shared<NamedHost>("Thunderbird");
    mdlGenel::OutlookApp = host;
    // Filing zero messages shows nothing, which is why three calls give two entries. One message
    // names its sender, and more give the count and the first sender. The title is Tavrilo
    // whatever the host is named.
    mdlGenel::NotifyFiled(0, "5321112233");
    mdlGenel::NotifyFiled(1, "5321112233");
    mdlGenel::NotifyFiled(3, "5057778899");
    EXPECT_EQ(host->shown,
              (std::vector<std::string>{"Tavrilo|5321112233 numarasından yeni bir SMS geldi.",
                                        "Tavrilo|3 yeni SMS geldi; ilki 5057778899 numarasından."}));
}

// A sender is returned only for the exact subject "Tavrilo - Gelen mesaj", not for Giden or a Re:
// reply, and only when the body's first line is "Kimden : number", whether or not more lines
// follow.
TEST(IncomingSender, IsTheNumberOfTheFirstLineOfAnIncomingSmsOnly) {
    EXPECT_EQ(mdlGenel::IncomingSender("Tavrilo - Gelen mesaj",
                                       "Kimden : 5321112233\r\nTarih : x\r\n\r\nMesaj : y"),
              "5321112233");
    EXPECT_EQ(mdlGenel::IncomingSender("Tavrilo - Gelen mesaj", "Kimden : 5321112233"), "5321112233");
    EXPECT_EQ(mdlGenel::IncomingSender("Tavrilo - Giden mesaj", "Kimden : 5321112233"), "");
    EXPECT_EQ(mdlGenel::IncomingSender("Tavrilo - Gelen mesaj", "Gönderen : TAVRILO\r\nKimden : 5321112233"),
              "");
    EXPECT_EQ(mdlGenel::IncomingSender("Re: Tavrilo - Gelen mesaj", "Kimden : 5321112233"), "");
}

} // namespace
