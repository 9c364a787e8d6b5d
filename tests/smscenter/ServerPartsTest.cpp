// The parts of the server that need no running process: the accounts file, dates, the command line, the
// loopback test that guards the admin API, how a body is read and how a request's XML is walked.

#include "smscenter/AccountsFile.h"
#include "smscenter/CommandLine.h"
#include "smscenter/RequestBody.h"
#include "smscenter/RequestXml.h"
#include "smscenter/Server.h"
#include "smscenter/Store.h"
#include "smscenter/TimeText.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <pugixml.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace smscenter;

namespace {

TEST(Loopback, OnlyLoopbackPeersCount) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},
        {"10.0.0.5", false},
        {"192.168.1.127", false},
        {"::ffff:10.0.0.1", false},
        {"fe80::1", false},
        {"128.0.0.1", false},
        {"", false},
        {"localhost", false},
        {"127.0.0.1 ", false},
    };
    for (const auto& [address, loopback] : cases) {
        // The address is printed in quotes so an empty one or a trailing space shows in the
        // failure message.
        EXPECT_EQ(isLoopbackAddress(address), loopback) << '"' << address << '"';
    }
}

TEST(AccountsFile, ReadsAccountsAndInteractiveAccounts) {
    // The text mixes CRLF and LF endings, blank lines and both comment markers; keys and values
    // are trimmed, a value is cut at the first equals sign only, so the password is a = b, and
    // repeated sender lines collect in order, non-ASCII text included.
    const auto config = parseAccounts("# comment\r\n; another\n\n[account]\n  user =  ali  \nclient=4711\n"
                                      "password = a = b\ncredit = 25\nsender = FİRMA\nsender = İKİ AD\n"
                                      "intranet = no\n[account]\nuser = kurum\npassword =\nintranet = yes\n"
                                      "[interactive]\nuser = ayse\npassword = gizli\n");
    ASSERT_EQ(config.accounts.size(), 2u);
    const auto& ali = config.accounts[0];
    EXPECT_EQ(ali.user, "ali");
    EXPECT_EQ(ali.clientCode, "4711");
    EXPECT_EQ(ali.password, "a = b");
    EXPECT_EQ(ali.credit, 25);
    EXPECT_EQ(ali.senders, (std::vector<std::string>{"FİRMA", "İKİ AD"}));
    EXPECT_FALSE(ali.intranet);
    // The second account has no client line and an empty password yet is accepted; it is the one
    // with intranet = yes, while the same gap without it is refused below.
    const auto& kurum = config.accounts[1];
    EXPECT_EQ(kurum.clientCode, "");
    EXPECT_EQ(kurum.password, "");
    EXPECT_EQ(kurum.credit, 0);
    EXPECT_TRUE(kurum.intranet);
    ASSERT_EQ(config.interactive.size(), 1u);
    EXPECT_EQ(config.interactive[0].user, "ayse");
    EXPECT_EQ(config.interactive[0].password, "gizli");
}

TEST(AccountsFile, RefusesWhatItCannotUseNamingTheLine) {
    // Each text is paired with the line the error must name: a bad value, unknown key, repeated
    // key or line without an equals sign names its own line, while a missing required key or a
    // repeated user names the line of its section header.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"user = ali\n", "line 1"},
        {"[account]\nuser = ali\nclient = 1\npassword = p\ncredit = lots\n", "line 5"},
        {"[account]\nuser = ali\nclient = 1\npassword = p\ncredit = -3\n", "line 5"},
        {"[account]\nuser = ali\nclient = 1\npassword = p\nintranet = maybe\n", "line 5"},
        {"[account]\nuser = ali\nclient = 1\npassword = p\ncolour = red\n", "line 5"},
        {"[account]\nuser = ali\nuser = veli\n", "line 3"},
        {"[account]\nuser = ali\nclient = 1\npassword = p\nsender =\n", "line 5"},
        {"[account]\nclient = 1\npassword = p\n", "line 1"},
        {"[account]\nuser = ali\nclient = 1\n", "line 1"},
        {"[account]\nuser = ali\npassword = p\n", "line 1"},
        {"[account]\nuser = a\nclient = 1\npassword = p\n[account]\nuser = a\nclient = 1\npassword = q\n",
         "line 5"},
        {"[interactive]\nuser = a\npassword = p\n[interactive]\nuser = a\npassword = q\n", "line 4"},
        {"[interactive]\nuser = a\n", "line 1"},
        {"[interactive]\nuser = a\npassword = p\ncredit = 1\n", "line 4"},
        {"[accounts]\n", "line 1"},
        {"[account]\njust text\n", "line 2"},
    };
    // A text that parses without throwing is itself a failure; a throw of any other type escapes
    // the loop and fails the test.
    for (const auto& [text, where] : cases) {
        try {
            parseAccounts(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const AccountsFileError& e) {
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what() << " for: " << text;
        }
    }
}

TEST(AccountsFile, AMissingFileIsAnError) {
    // A file that cannot be opened raises the same error type as a file that cannot be parsed.
    EXPECT_THROW(loadAccountsFile("/nonexistent/accounts.ini"), AccountsFileError);
}

std::int64_t local(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A value of -1 lets mktime decide daylight saving itself, so the expected value is the local
    // wall-clock instant the parser should produce.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(TimeText, ScheduleDatesAreDayMonthYearHourMinute) {
    // The digits read day, month, year, hour, minute: 140320260905 is 14 March 2026 at 09:05, and
    // 29 February is accepted in the leap year 2028.
    EXPECT_EQ(parseScheduleDate("140320260905"), local(2026, 3, 14, 9, 5));
    EXPECT_EQ(parseScheduleDate("010120270000"), local(2027, 1, 1, 0, 0));
    EXPECT_EQ(parseScheduleDate("290220282359"), local(2028, 2, 29, 23, 59));
    // Refused are wrong lengths, 29 February 2027, 31 April, day 00, month 13, hour 24, minute 60,
    // a space or minus sign among the digits, and a year of 1969.
    for (const char* bad :
         {"", "14032026090", "1403202609050", "290220270000", "310420261200", "000120261200", "011320261200",
          "010120262400", "010120261260", "01012026 900", "0101202612-5", "010119691200"}) {
        EXPECT_FALSE(parseScheduleDate(bad)) << bad;
    }
}

TEST(TimeText, DaysAreYearMonthDay) {
    EXPECT_EQ(parseDay("2026-03-14"), local(2026, 3, 14, 0, 0));
    // nextDay is checked across a year end and onto a leap day, so it cannot simply add one to the
    // day of month.
    EXPECT_EQ(nextDay(*parseDay("2026-12-31")), local(2027, 1, 1, 0, 0));
    EXPECT_EQ(nextDay(*parseDay("2028-02-28")), local(2028, 2, 29, 0, 0));
    // Only zero-padded year-month-day with hyphens is accepted; 29 February of the non-leap 2026
    // is refused as well.
    for (const char* bad : {"", "2026-3-14", "2026/03/14", "14.03.2026", "2026-02-29", "2026-00-10",
                            "20260314", "2026-03-14 "}) {
        EXPECT_FALSE(parseDay(bad)) << bad;
    }
}

TEST(TimeText, DateTimeTextIsDayFirstWithSeconds) {
    // Adding seven seconds checks that seconds are printed, and single-digit fields are
    // zero-padded: 04.03.2026 09:05:07.
    EXPECT_EQ(formatDateTime(local(2026, 3, 4, 9, 5) + 7), "04.03.2026 09:05:07");
}

TEST(CommandLine, DefaultsAndEveryOption) {
    // Only --data is required; every other setting has a default, and no accounts file is set
    // unless --accounts is given.
    const auto plain = parseCommandLine({"--data", "/tmp/x"});
    EXPECT_EQ(plain.server.host, "127.0.0.1");
    EXPECT_EQ(plain.server.port, 0);
    EXPECT_FALSE(plain.server.admin);
    EXPECT_EQ(plain.server.settleSeconds, 5);
    // The default body limit is 64 shifted left by 20, that is 67108864 bytes.
    EXPECT_EQ(plain.server.maxBody, std::size_t{64} << 20);
    EXPECT_EQ(plain.server.requestSeconds, 10);
    EXPECT_FALSE(plain.accountsFile);

    // Zero settle seconds are accepted here, while zero for --max-body or --request-seconds is
    // refused below.
    const auto full = parseCommandLine({"--port", "8080", "--data", "d", "--accounts", "a.ini", "--admin",
                                        "--host", "0.0.0.0", "--settle-seconds", "0", "--max-body", "1000",
                                        "--request-seconds", "3", "--verbose"});
    EXPECT_EQ(full.server.port, 8080);
    EXPECT_EQ(full.dataDir, "d");
    EXPECT_EQ(full.accountsFile, std::filesystem::path("a.ini"));
    EXPECT_TRUE(full.server.admin);
    EXPECT_EQ(full.server.host, "0.0.0.0");
    EXPECT_EQ(full.server.settleSeconds, 0);
    EXPECT_EQ(full.server.maxBody, 1000u);
    EXPECT_EQ(full.server.requestSeconds, 3);
    EXPECT_TRUE(full.server.verbose);
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    // Refused are a missing --data or an empty or absent value for it, a port above 65535,
    // negative or with trailing text, negative settle seconds, zero body limit or request seconds,
    // and any unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--port", "0"},
        {"--data"},
        {"--data", ""},
        {"--data", "d", "--port", "65536"},
        {"--data", "d", "--port", "-1"},
        {"--data", "d", "--port", "80x"},
        {"--data", "d", "--settle-seconds", "-5"},
        {"--data", "d", "--max-body", "0"},
        {"--data", "d", "--request-seconds", "0"},
        {"--data", "d", "--frobnicate"},
    };
    for (const auto& args : cases) {
        EXPECT_THROW(parseCommandLine(args), UsageError) << testing::PrintToString(args);
    }
}

// Reads a body as the HTTP layer hands it over: `chunks` one after the other, then whether the connection
// held until the end.
ReadBody readChunks(const httplib::Headers& headers, const std::vector<std::string>& chunks,
                    bool connectionHeld, std::size_t limit) {
    // Only the headers are set on the request; the body arrives solely through the reader built
    // here.
    httplib::Request req;
    req.headers = headers;
    const httplib::ContentReader reader(
        [&](const httplib::ContentReceiver& receive) {
            // Chunks are handed over in order, stopping as soon as the receiver declines one, as
            // the HTTP layer stops reading.
            for (const auto& chunk : chunks) {
                if (!receive(chunk.data(), chunk.size())) {
                    return false;
                }
            }
            // Returning false after every chunk is delivered models a connection that closed
            // before the body ended.
            return connectionHeld;
        },
        [](const httplib::MultipartContentHeader&, const httplib::ContentReceiver&) { return false; });
    return readRequestBody(req, reader, limit);
}

TEST(RequestBody, AnAnnouncedLengthReservesNothingBeforeTheBytesCome) {
    const std::size_t limit = std::size_t{64} << 20;
    // The header announces one byte under the 64 MiB limit but only four bytes arrive, and the
    // connection drops.
    const ReadBody read = readChunks({{"Content-Length", std::to_string(limit - 1)}}, {"<a/>"}, false, limit);
    EXPECT_EQ(read.body.text(), "<a/>");
    // A small capacity shows the announced length was not reserved up front, so a large
    // Content-Length alone cannot make the server allocate.
    EXPECT_LT(read.body.text().capacity(), std::size_t{4096});
}

TEST(RequestBody, GrowsWithTheBytesButNeverPastTheLimit) {
    const std::vector<std::string> chunks = {std::string(600, 'a'), std::string(300, 'b'),
                                             std::string(100, 'c')};
    const ReadBody read = readChunks({{"Content-Length", "1000"}}, chunks, true, 1000);
    EXPECT_EQ(read.body.text().size(), 1000u);
    // The chunks of 600, 300 and 100 bytes reach exactly the limit; the capacity stopping at 1000
    // shows growth is capped at the limit instead of overshooting it.
    EXPECT_EQ(read.body.text().capacity(), 1000u);
}

TEST(RequestBody, KeepsUpToTheLimitAndCountsTheRestAsOversized) {
    const httplib::Headers announced = {{"Content-Length", "6"}};
    const struct {
        const char* what;
        httplib::Headers headers;
        std::vector<std::string> chunks;
        bool connectionHeld;
        std::size_t limit;
        std::string text;
        bool oversized;
        bool complete;
    } cases[] = {
        {"one chunk", announced, {"abcdef"}, true, 10, "abcdef", false, true},
        {"chunks joined", announced, {"ab", "cd", "ef"}, true, 10, "abcdef", false, true},
        {"exactly the limit", announced, {"abc", "def"}, true, 6, "abcdef", false, true},
        {"one byte over", announced, {"abc", "defg"}, true, 6, "", true, true},
        {"over, then more", announced, {"abcdefg", "h", ""}, true, 6, "", true, true},
        {"cut short", announced, {"abc"}, false, 10, "abc", false, false},
        {"no length and no chunks", {}, {}, false, 10, "", false, true},
        {"chunked, cut short", {{"Transfer-Encoding", "chunked"}}, {"ab"}, false, 10, "ab", false, false},
    };
    for (const auto& c : cases) {
        const ReadBody read = readChunks(c.headers, c.chunks, c.connectionHeld, c.limit);
        EXPECT_EQ(read.body.text(), c.text) << c.what;
        EXPECT_EQ(read.body.oversized(), c.oversized) << c.what;
        EXPECT_EQ(read.complete, c.complete) << c.what;
    }
}

TEST(RequestXml, TextOfJoinsEveryDescendantTextInDocumentOrder) {
    // CDATA counts as text, nested text joins in document order, an empty element gives an empty
    // string, and so does a missing one, since pugixml returns an empty node for a child it cannot
    // find.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<r><t>plain</t></r>", "plain"},
        {"<r><t><![CDATA[a<b]]></t></r>", "a<b"},
        {"<r><t>a<b>b<c>c</c></b>d<e/>e</t></r>", "abcde"},
        {"<r><t><x><y><z>deep</z></y></x>end</t></r>", "deepend"},
        {"<r><t/><u>not this</u></r>", ""},
        {"<r><u>not this</u></r>", ""},
    };
    for (const auto& [xml, text] : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(loadRequest(doc, xml)) << xml;
        EXPECT_EQ(textOf(doc.document_element().child("t")), text) << xml;
    }
}

TEST(RequestXml, ElementsNestedDeeperThanTheLimitAreNoRequest) {
    const auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i) {
            xml += "<a>";
        }
        xml += "x";
        for (int i = 0; i < depth; ++i) {
            xml += "</a>";
        }
        return xml;
    };
    pugi::xml_document doc;
    // The text inside the innermost element is one level deeper still.
    EXPECT_TRUE(loadRequest(doc, nested(kMaxRequestDepth - 1)));
    // With kMaxRequestDepth elements the inner text sits one level past the limit, so the request
    // is refused.
    EXPECT_FALSE(loadRequest(doc, nested(kMaxRequestDepth)));
    // A far deeper nesting is refused the same way.
    EXPECT_FALSE(loadRequest(doc, nested(300000)));
    // An XML declaration and comments outside the root element do not count as depth and leave the
    // request valid, even after the same document object has seen refused input.
    EXPECT_TRUE(loadRequest(doc, "<?xml version=\"1.0\"?><!-- before --><r><a/><b>x</b></r><!-- after -->"));
}

} // namespace

// The store holds account passwords: a new one, and its journals, are for the owner only, and an older one
// readable by others is closed to them when it is opened.
TEST(StoreFile, OnlyTheOwnerReadsIt) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tavrilo-store-mode-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto modeOf = [](const std::filesystem::path& file) {
        return std::filesystem::status(file).permissions() & std::filesystem::perms::mask;
    };
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    {
        // A umask of 022 would leave a new file readable by group and others, so an owner-only
        // result shows that the store sets the mode itself; the old mask is restored at once so
        // later code is unaffected.
        const mode_t old = ::umask(022);
        smscenter::Store store(dir / "new.db");
        ::umask(old);
        EXPECT_EQ(modeOf(dir / "new.db"), ownerOnly);
        // The journal beside the store file, with the -wal suffix, must be owner-only as well.
        EXPECT_EQ(modeOf(dir / "new.db-wal"), ownerOnly);
    }
    std::ofstream(dir / "old.db").close();
    // An existing file is opened out to group and others before the store opens it.
    std::filesystem::permissions(
        dir / "old.db", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                            std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    {
        smscenter::Store store(dir / "old.db");
        // Opening alone narrows the existing file to owner read and write.
        EXPECT_EQ(modeOf(dir / "old.db"), ownerOnly);
    }
    // Failed checks here are EXPECTs, not ASSERTs, so the test keeps running and removes the
    // directory either way.
    std::filesystem::remove_all(dir);
}
