/*
 * Checks that the builders in the body namespace produce the exact request text for each action,
 * comparing whole strings against hand-written expectations. Most cases run through one
 * parameterized test whose rows each pair a built body with its expected text. The split action 1
 * builders, the message-element appender, the client identifier and the two date formatters each
 * get their own test. Values go between the element tags as given, so any change to element order,
 * root name or escaping changes an expectation here.
 */
#include "gateway/RequestBodies.h"

#include <gtest/gtest.h>

using namespace gateway;

// Every expected body below is written out by hand from the protocol's element list; none is built with the
// code under test.

struct BodyCase {
    // The name is printed for the parameter and, through the name generator below, becomes the
    // test's suffix. It must therefore be unique and use only letters, digits and underscores.
    const char* name;
    std::string body;
    std::string expected;
    // Printing only the name means a failing row is reported by its case rather than by a dump of
    // two long XML strings.
    friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class RequestBody : public ::testing::TestWithParam<BodyCase> {};

// Whole-string equality means any reordered, renamed, missing or extra element fails the row.
TEST_P(RequestBody, IsByteForByteTheProtocolText) {
    EXPECT_EQ(GetParam().body, GetParam().expected);
}

// Actions 0 and 1 use the MainmsgBody root and end with Originator and SDate. The rest use
// MainReportRoot, where 14 and 15 carry GsmNo in place of ClientID. An empty SDate still yields an
// empty SDate element, and the third row shows user values containing <, & and quotes inserted
// unescaped.
INSTANTIATE_TEST_SUITE_P(
    Actions, RequestBody,
    ::testing::Values(
        BodyCase{"action0_immediate",
                 body::action0("ali-1234", "gizli", "tavrilo1.1.5", "Toplanti [b]saat 3[/b]",
                               "5321234567,5421234567,", "FIRMA", ""),
                 "<MainmsgBody><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>0</Action>"
                 "<ClientID>tavrilo1.1.5</ClientID><Mesgbody>Toplanti [b]saat 3[/b]</Mesgbody>"
                 "<Numbers>5321234567,5421234567,</Numbers><Originator>FIRMA</Originator><SDate></SDate>"
                 "</MainmsgBody>"},
        BodyCase{"action0_scheduled",
                 body::action0("ali-1234", "gizli", "tavrilo1.1.5", "Merhaba", "5321234567,", "FIRMA",
                               scheduledSDate(2027, 1, 1, 0, 0)),
                 "<MainmsgBody><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>0</Action>"
                 "<ClientID>tavrilo1.1.5</ClientID><Mesgbody>Merhaba</Mesgbody><Numbers>5321234567,</Numbers>"
                 "<Originator>FIRMA</Originator><SDate>010120270000</SDate></MainmsgBody>"},
        BodyCase{"action0_nettaro_bare_user_values_unescaped",
                 body::action0("ali", "p<&>'\"", "tavrilo1.1.5", "x", "5551234567,", "Şirket & Co", ""),
                 "<MainmsgBody><UserName>ali</UserName><PassWord>p<&>'\"</PassWord><Action>0</Action>"
                 "<ClientID>tavrilo1.1.5</ClientID><Mesgbody>x</Mesgbody><Numbers>5551234567,</Numbers>"
                 "<Originator>Şirket & Co</Originator><SDate></SDate></MainmsgBody>"},
        BodyCase{"action1",
                 body::action1("ali-1234", "gizli", "tavrilo1.1.5",
                               "<Message><Mesgbody>bir</Mesgbody><Number>5321234567</Number></Message>"
                               "<Message><Mesgbody>iki</Mesgbody><Number>5421234567</Number></Message>",
                               "FIRMA", "140320260905"),
                 "<MainmsgBody><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>1</Action>"
                 "<ClientID>tavrilo1.1.5</ClientID><Messages>"
                 "<Message><Mesgbody>bir</Mesgbody><Number>5321234567</Number></Message>"
                 "<Message><Mesgbody>iki</Mesgbody><Number>5421234567</Number></Message>"
                 "</Messages><Originator>FIRMA</Originator><SDate>140320260905</SDate></MainmsgBody>"},
        BodyCase{"action1_empty_sdate", body::action1("ali", "pw", "tavrilo1.1.5", "", "FIRMA", ""),
                 "<MainmsgBody><UserName>ali</UserName><PassWord>pw</PassWord><Action>1</Action>"
                 "<ClientID>tavrilo1.1.5</ClientID><Messages></Messages><Originator>FIRMA</Originator>"
                 "<SDate></SDate></MainmsgBody>"},
        BodyCase{"action4", body::action4("ali-1234", "gizli", "tavrilo1.1.5"),
                 "<MainReportRoot><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>4</Action>"
                 "<ClientID>tavrilo1.1.5</ClientID></MainReportRoot>"},
        BodyCase{"action9", body::action9("ali-1234", "gizli", "tavrilo1.1.5", "4711"),
                 "<MainReportRoot><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>9</Action>"
                 "<ClientID>tavrilo1.1.5</ClientID><MsgID>4711</MsgID></MainReportRoot>"},
        BodyCase{"action11", body::action11("ali-1234", "gizli", "tavrilo1.1.5", "4711"),
                 "<MainReportRoot><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>11</Action>"
                 "<ClientID>tavrilo1.1.5</ClientID><MsgID>4711</MsgID></MainReportRoot>"},
        BodyCase{"action12", body::action12("ali", "gizli", "tavrilo1.1.5"),
                 "<MainReportRoot><UserName>ali</UserName><PassWord>gizli</PassWord><Action>12</Action>"
                 "<ClientID>tavrilo1.1.5</ClientID></MainReportRoot>"},
        BodyCase{
            "action14",
            body::action14("ali-1234", "gizli", "5321234567", rangeDate(2026, 3, 1), rangeDate(2026, 3, 14)),
            "<MainReportRoot><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>14</Action>"
            "<GsmNo>5321234567</GsmNo><FDate>2026-03-01</FDate><LDate>2026-03-14</LDate></MainReportRoot>"},
        BodyCase{"action15", body::action15("ali-1234", "gizli", "5321234567", "4711"),
                 "<MainReportRoot><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>15</Action>"
                 "<GsmNo>5321234567</GsmNo><MsgID>4711</MsgID></MainReportRoot>"},
        BodyCase{"action17", body::action17("ali-1234", "gizli", "tavrilo1.1.5", "2026-03-01", "2026-03-14"),
                 "<MainReportRoot><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>17</Action>"
                 "<ClientID>tavrilo1.1.5</ClientID><FDate>2026-03-01</FDate><LDate>2026-03-14</LDate>"
                 "</MainReportRoot>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The head ends with the opening Messages tag and the tail starts with its closing tag. So head,
// then message elements, then tail gives the same text as the action1 row above built in one call.
TEST(RequestBody, Action1PartsGoAroundTheMessages) {
    EXPECT_EQ(body::action1Head("ali-1234", "gizli", "tavrilo1.1.5"),
              "<MainmsgBody><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>1</Action>"
              "<ClientID>tavrilo1.1.5</ClientID><Messages>");
    EXPECT_EQ(body::action1Tail("FIRMA", "140320260905"),
              "</Messages><Originator>FIRMA</Originator><SDate>140320260905</SDate></MainmsgBody>");
}

// Appends to whatever the string already holds, escapes nothing, and still writes both elements
// when the body and number are empty.
TEST(RequestBody, MessageElementsAppendInOrder) {
    std::string out = "önce";
    body::appendMessageElement(out, " a <b> ", "05321234567");
    body::appendMessageElement(out, "", "");
    EXPECT_EQ(out, "önce<Message><Mesgbody> a <b> </Mesgbody><Number>05321234567</Number></Message>"
                   "<Message><Mesgbody></Mesgbody><Number></Number></Message>");
}

struct ClientIdCase {
    const char* module;
    int major, minor, revision;
    const char* expected;
};

// Nothing separates the module from the version, and each number is printed plainly: minor 10
// stays 10 and revision 0 stays 0.
TEST(ClientId, ModuleNameRunsStraightIntoThePlainVersion) {
    const ClientIdCase cases[] = {{"tavrilo", 1, 1, 5, "tavrilo1.1.5"},
                                  {"tavrilo", 1, 10, 0, "tavrilo1.10.0"},
                                  {"tavrilo", 2, 0, 123, "tavrilo2.0.123"}};
    for (const auto& c : cases) {
        EXPECT_EQ(makeClientID(c.module, c.major, c.minor, c.revision), c.expected);
    }
}

// Fixes major and minor at 1.1 (the 11-character prefix) but leaves the revision free. It must be
// decimal digits with no leading zero unless it is exactly 0, and the identifier must equal the
// module name followed by clientVersion().
TEST(ClientId, IsThePluginOfVersionOneOne) {
    const std::string id = ClientID();
    ASSERT_EQ(id.substr(0, 11), "tavrilo1.1.") << id;
    const std::string revision = id.substr(11);
    EXPECT_FALSE(revision.empty());
    EXPECT_EQ(revision.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_TRUE(revision == "0" || revision.front() != '0') << id;
    EXPECT_EQ(ClientID(), "tavrilo" + clientVersion());
}

// SDate runs day, month, year, hour and minute together, two digits each except a four-digit year:
// (2026, 3, 14, 9, 5) gives 14 03 2026 09 05 without spaces. Range dates are year-month-day with
// dashes and zero-padded parts.
TEST(RequestDates, AreZeroPaddedWithoutSeparatorsOrIso) {
    EXPECT_EQ(scheduledSDate(2026, 3, 14, 9, 5), "140320260905");
    EXPECT_EQ(scheduledSDate(2027, 1, 1, 0, 0), "010120270000");
    EXPECT_EQ(scheduledSDate(2026, 12, 31, 23, 59), "311220262359");
    EXPECT_EQ(rangeDate(2026, 3, 14), "2026-03-14");
    EXPECT_EQ(rangeDate(2026, 11, 1), "2026-11-01");
}
