/*
 * Checks that mail items are Maildir message files: what a save writes (headers, transfer
 * encoding, line breaks), how files written by other mail programs are read and ordered, how a
 * save goes through tmp/ and appears in new/ by rename, and how move, close and outside renames or
 * deletions behave. Most tests save through the host API, inspect the files with entriesIn and
 * readFile, and read them back after reopen(). DirectoryEvents watches one directory with inotify,
 * so the delivery test can see exactly which file-system events a save causes.
 */
#include "StoreFixture.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

using namespace store_test;
using mailstore::MailMessage;

namespace {

// Lower-cases ASCII letters byte by byte so header searches ignore case. The unsigned char cast
// keeps UTF-8 bytes, which are negative as char, valid input for std::tolower.
std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The header block of a message file, lines joined back together.
std::string headersOf(const std::string& message) {
    // Keeps the break that ends the last header, so a search such as "\nmime-version: 1.0\n" also
    // matches the final header. "A: b\n\nbody" gives end 4 and returns "A: b\n"; with CRLF breaks,
    // "A: b\r\n\r\nx" has no "\n\n", so 4 + 2 returns "A: b\r\n".
    std::size_t end = message.find("\n\n");
    return message.substr(0, end != std::string::npos ? end + 1 : message.find("\r\n\r\n") + 2);
}

// File-system events in one directory, read after the fact.
class DirectoryEvents {
public:
    // Non-blocking, so take() ends once the queued events are read. If inotify_init1 fails, m_fd
    // stays negative, available() is false and the test skips.
    explicit DirectoryEvents(const fs::path& dir) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) {
            inotify_add_watch(m_fd, dir.c_str(),
                              IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                  IN_DELETE);
        }
    }
    ~DirectoryEvents() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool available() const { return m_fd >= 0; }
    // Each event as "<kind> <name>".
    std::vector<std::string> take() {
        std::vector<std::string> events;
        // Aligned for inotify_event so each record can be read in place through the cast below.
        alignas(inotify_event) char buffer[16384];
        // Reads until read returns 0 or -1; with IN_NONBLOCK an empty queue gives -1 instead of
        // waiting.
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                std::string name = event->len > 0 ? event->name : "";
                const std::pair<uint32_t, const char*> kinds[] = {
                    {IN_CREATE, "create"},     {IN_MODIFY, "modify"},        {IN_CLOSE_WRITE, "written"},
                    {IN_MOVED_TO, "moved-in"}, {IN_MOVED_FROM, "moved-out"}, {IN_DELETE, "delete"}};
                // One event can carry several mask bits, and each becomes its own line; a mask
                // with IN_MOVED_TO alone gives "moved-in NAME".
                for (const auto& [mask, kind] : kinds) {
                    if (event->mask & mask) {
                        events.push_back(std::string(kind) + " " + name);
                    }
                }
                // Each record is the fixed header followed by len bytes of name, padding included,
                // so this steps to the next record.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return events;
    }

private:
    int m_fd;
};

} // namespace

TEST_F(StoreTest, AMailItemIsARealMessageFileOtherProgramsCanRead) {
    auto inbox = inboxFolder();
    auto item = inbox->items().addMail();
    item->setSubject("Tavrilo - Gelen mesaj ğüşİ");
    item->setBody("Gönderen : 5321234567\r\nMesaj : Merhaba");
    item->save();

    // A save outside a batch leaves exactly one file in new/ and nothing in tmp/ or cur/.
    const auto files = entriesIn(inbox->directory() / "new");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(entriesIn(inbox->directory() / "tmp").empty());
    EXPECT_TRUE(entriesIn(inbox->directory() / "cur").empty());

    const std::string message = readFile(inbox->directory() / "new" / files[0]);
    const std::string headers = lower(headersOf(message));
    // The ASCII start of the subject stays readable as written, while its non-ASCII rest is
    // written as a base64 encoded-word in UTF-8.
    EXPECT_NE(headers.find("subject: tavrilo - gelen mesaj =?utf-8?b?"), std::string::npos) << headers;
    EXPECT_NE(headers.find("\ndate: "), std::string::npos) << headers;
    EXPECT_NE(headers.find("\nmessage-id: <"), std::string::npos) << headers;
    EXPECT_NE(headers.find("\nmime-version: 1.0\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("\ncontent-type: text/plain; charset=utf-8\n"), std::string::npos) << headers;
    // Plain UTF-8 lines in the file, as a reader without MIME support shows them.
    EXPECT_NE(message.find("\n\nGönderen : 5321234567\nMesaj : Merhaba\n"), std::string::npos) << message;
    // The file uses LF breaks only, yet reading it back returns the CRLF breaks the body was set
    // with.
    EXPECT_EQ(message.find('\r'), std::string::npos);

    auto reread = reopen()->defaultFolder(host::FolderInbox)->items().item(1)->asMail();
    EXPECT_EQ(reread->subject(), "Tavrilo - Gelen mesaj ğüşİ");
    EXPECT_EQ(reread->body(), "Gönderen : 5321234567\r\nMesaj : Merhaba");
}

TEST_F(StoreTest, BodiesComeBackWithCrlfLineBreaks) {
    const std::string longLine(5000, 'x');
    struct Case {
        const char* what;
        std::string body;
        std::string expected;
    };
    // Each body is saved, then compared with expected after reopening. LF and lone CR breaks come
    // back as CRLF and everything else comes back unchanged, including 5000 x's on one line that a
    // raw line could not hold.
    const Case cases[] = {
        {"empty", "", ""},
        {"one line", "tek satır", "tek satır"},
        {"CRLF lines", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"LF lines", "a\nb\n", "a\r\nb\r\n"},
        {"CR lines", "a\rb", "a\r\nb"},
        {"blank lines only", "\r\n\r\n", "\r\n\r\n"},
        {"a line too long for 8bit", "Kime : " + longLine + "\r\nson", "Kime : " + longLine + "\r\nson"},
        {"characters special to encodings", "=3D =?utf-8?q?x?= %20", "=3D =?utf-8?q?x?= %20"},
        {"a line like an mbox separator", "From me\r\n.\r\n", "From me\r\n.\r\n"},
    };
    auto inbox = inboxFolder();
    for (const Case& c : cases) {
        auto item = inbox->newMessage();
        item->setSubject(c.what);
        item->setBody(c.body);
        item->save();
        std::istringstream lines(readFile(item->filePath()));
        // getline drops the '\n', so line.size() is the length of the line without its break.
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 998u) << c.what; // the RFC 5322 line limit
        }
    }
    auto reread = reopen()->defaultFolder(host::FolderInbox);
    // Items come back in save order, so item i pairs with cases[i - 1].
    ASSERT_EQ(reread->items().count(), static_cast<int>(std::size(cases)));
    for (int i = 1; i <= reread->items().count(); ++i) {
        const Case& c = cases[i - 1];
        auto item = reread->items().item(i)->asMail();
        EXPECT_EQ(item->subject(), c.what);
        EXPECT_EQ(item->body(), c.expected) << c.what;
    }
}

// Other mail programs read an undeclared transfer encoding as 7bit, so the part always declares one and its
// lines keep to it; the body reads back byte for byte, with its CRLF line breaks.
TEST_F(StoreTest, TheBodyDeclaresTheTransferEncodingItIsWrittenIn) {
    std::string longTurkishLine;
    // Each ğ is two UTF-8 bytes, so this line is 1200 bytes plus "Kime : ", over the 998 limit;
    // quoted-printable is the encoding expected for it.
    for (int i = 0; i < 600; ++i) {
        longTurkishLine += "ğ";
    }
    struct Case {
        const char* what;
        std::string body;
        std::string encoding;
    };
    const Case cases[] = {
        {"Turkish text",
         "Gönderen : Ayşe Yılmaz\r\nİşlem tarihi : 05.03.2024 10:15\r\n"
         "Kime : 5321234567\r\nMsgID : 42\r\n\r\nMesaj : Yarın görüşürüz, çiçekleri unutma.\r\n",
         "8bit"},
        {"ASCII text", "Kime : 5321234567\r\nMesaj : merhaba", "7bit"},
        {"a Turkish line too long for 8bit", "Kime : " + longTurkishLine + "\r\nson", "quoted-printable"},
        {"a line like an mbox separator", "From Ayşe\r\nMesaj : çay", "quoted-printable"},
    };
    auto outbox = m_store->defaultFolder(host::FolderOutbox);
    std::vector<const Case*> written;
    for (const Case& c : cases) {
        // Once as a new message, once as a stored one whose body is replaced.
        for (bool rewrite : {false, true}) {
            auto item = outbox->newMessage();
            item->setSubject("Tavrilo - Giden mesaj");
            item->setBody(rewrite ? "önce" : c.body);
            item->close(0);
            if (rewrite) {
                item->setBody(c.body);
                item->close(0);
            }
            // Records each case in save order, so the reread loop can pair item i with written[i -
            // 1].
            written.push_back(&c);
            const std::string what = std::string(c.what) + (rewrite ? ", rewritten" : "");

            const std::string message = readFile(item->filePath());
            const std::string headers = lower(headersOf(message));
            EXPECT_NE(headers.find("\nmime-version: 1.0\n"), std::string::npos) << what << headers;
            EXPECT_NE(headers.find("\ncontent-type: text/plain; charset=utf-8\n"), std::string::npos)
                << what << headers;
            const std::string declared = "\ncontent-transfer-encoding: " + c.encoding + "\n";
            EXPECT_NE(headers.find(declared), std::string::npos) << what << headers;
            // find and rfind return the same position only when the header occurs once, so a
            // rewrite must not leave the old declaration beside the new one.
            EXPECT_EQ(headers.find("content-transfer-encoding:"), headers.rfind("content-transfer-encoding:"))
                << what << headers;

            // Skips the header block and the '\n' of the blank line that ends it.
            const std::string content = message.substr(headers.size() + 1);
            std::istringstream lines(content);
            for (std::string line; std::getline(lines, line);) {
                EXPECT_LE(line.size(), c.encoding == "quoted-printable" ? 76u : 998u) << what;
                // The two-byte string holds CR and NUL; std::string("\r\0") alone would stop at
                // the NUL.
                EXPECT_EQ(line.find_first_of(std::string("\r\0", 2)), std::string::npos) << what;
                // 7bit and quoted-printable lines must be pure ASCII; only 8bit may carry bytes of
                // 0x80 and above.
                if (c.encoding != "8bit") {
                    EXPECT_TRUE(std::all_of(line.begin(), line.end(),
                                            [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
                        << what << ": " << line;
                }
            }
            if (c.encoding == "8bit") {
                // CRLF breaks are stored as LF, so the body's trailing CRLF plus the file's own
                // final break give the closing "\n\n". The reread below still yields the body with
                // its single trailing CRLF.
                EXPECT_EQ(content,
                          "Gönderen : Ayşe Yılmaz\nİşlem tarihi : 05.03.2024 10:15\nKime : 5321234567\n"
                          "MsgID : 42\n\nMesaj : Yarın görüşürüz, çiçekleri unutma.\n\n")
                    << what;
            }
        }
    }
    auto reread = reopen()->defaultFolder(host::FolderOutbox);
    // Four cases, each written twice, give eight messages.
    ASSERT_EQ(reread->items().count(), static_cast<int>(written.size()));
    for (int i = 1; i <= reread->items().count(); ++i) {
        EXPECT_EQ(reread->items().item(i)->asMail()->body(), written[static_cast<std::size_t>(i - 1)]->body)
            << written[static_cast<std::size_t>(i - 1)]->what;
    }
}

TEST_F(StoreTest, ASubjectStaysOneHeaderLine) {
    auto item = inboxFolder()->newMessage();
    // The subject holds a CRLF and a lone LF; setting it turns each into one space, so no part of
    // it can start a Bcc header line.
    item->setSubject("bir\r\nBcc: someone@example.org\niki");
    EXPECT_EQ(item->subject(), "bir Bcc: someone@example.org iki");
    item->save();
    // The search runs on lower-cased headers, so a Bcc line in any letter case would be found.
    EXPECT_EQ(lower(headersOf(readFile(item->filePath()))).find("\nbcc:"), std::string::npos);
    EXPECT_EQ(reopen()->defaultFolder(host::FolderInbox)->items().item(1)->asMail()->subject(),
              "bir Bcc: someone@example.org iki");
}

TEST_F(StoreTest, MessagesWrittenByOtherMailProgramsAreRead) {
    struct Case {
        std::string fixture;
        std::string subject;
        std::string body;
    };
    const Case cases[] = {
        {"qp-latin5.eml", "Şimdi gönderiyorum",
         "Merhaba Ali,\r\n\r\nBu satır çok uzun olduğu için yazılım onu böldü ve yumuşak satır sonu "
         "koydu.\r\nGüle güle"},
        {"base64-utf8.eml", "Teslimat raporu: İletildi ✓",
         "Gönderen : 5321234567\r\nMesaj : Yarın görüşürüz."},
        {"mixed-cp1254.eml", "Toplantı notları", "Toplantı saat 14:00'te.\r\nLütfen geç kalmayın."},
        {"html-only.eml", "Bülten", "<p>Yeni ürünler</p>"},
    };
    auto inbox = inboxFolder();
    // Names carry the times 1700000010 to 1700000013 in table order. second is incremented while
    // the name is built, so the second and fourth files land in cur/ with the :2,S flag and the
    // others in new/, and ordering by time still matches the table.
    int second = 0;
    for (const Case& c : cases) {
        // Names in another program's style, a seen flag on some, in the order of the table.
        std::string name = "17000000" + std::to_string(10 + second++) + ".12345_1.otherhost";
        fileForeign(inbox, c.fixture, second % 2 == 0 ? "cur/" + name + ":2,S" : "new/" + name);
    }
    ASSERT_EQ(inbox->items().count(), static_cast<int>(std::size(cases)));
    for (int i = 1; i <= inbox->items().count(); ++i) {
        const Case& c = cases[i - 1];
        auto item = inbox->items().item(i);
        ASSERT_EQ(item->type(), host::MailItemType);
        EXPECT_EQ(item->asContact(), nullptr);
        EXPECT_EQ(item->asMail()->subject(), c.subject) << c.fixture;
        EXPECT_EQ(item->asMail()->body(), c.body) << c.fixture;
    }
}

TEST_F(StoreTest, AFileThatIsNoMessageFailsWhenRead) {
    auto inbox = inboxFolder();
    writeFile(inbox->directory() / "new" / "1700000000.M1P1.h", "");
    // The empty file is listed as an item; the failure comes only when its subject is read.
    ASSERT_EQ(inbox->items().count(), 1);
    EXPECT_THROW(inbox->items().item(1)->asMail()->subject(), host::HostError);
}

TEST_F(StoreTest, DeliveryGoesThroughTmpAndAppearsInNewOnlyByRename) {
    auto inbox = inboxFolder();
    inbox->items().count(); // the listing is read before watching, so only the delivery is seen
    DirectoryEvents newDir(inbox->directory() / "new");
    DirectoryEvents tmpDir(inbox->directory() / "tmp");
    if (!newDir.available()) {
        GTEST_SKIP() << "no inotify";
    }
    auto item = inbox->newMessage();
    // Large enough that tmp/ sees writing between its create and its moved-out, while new/ must
    // see only one moved-in and never a create or modify of a half-written file.
    item->setBody(std::string(200000, 'b'));
    item->save();
    const std::string name = item->filePath().filename().string();
    EXPECT_EQ(newDir.take(), (std::vector<std::string>{"moved-in " + name}));
    std::vector<std::string> tmpEvents = tmpDir.take();
    // At least create, one write event and the final moved-out.
    ASSERT_GE(tmpEvents.size(), 3u);
    EXPECT_TRUE(tmpEvents.front().starts_with("create "));
    EXPECT_TRUE(tmpEvents.back().starts_with("moved-out "));
    EXPECT_TRUE(entriesIn(inbox->directory() / "tmp").empty());

    // A rewrite replaces the file by rename as well: the old content or the new, never a mix.
    item->setSubject("ikinci");
    item->save();
    // The rewrite also reaches new/ only as one moved-in of the same name, and it leaves tmp/
    // empty.
    EXPECT_EQ(newDir.take(), (std::vector<std::string>{"moved-in " + name}));
    EXPECT_TRUE(entriesIn(inbox->directory() / "tmp").empty());
}

TEST_F(StoreTest, ASecondSaveRewritesTheSameFile) {
    auto inbox = inboxFolder();
    auto item = inbox->newMessage();
    item->setSubject("ilk");
    item->setBody("gövde");
    item->save();
    const fs::path file = item->filePath();

    item->setSubject("son");
    item->save();
    // The second save keeps the path and leaves one file; the reopened store shows the new subject
    // with the body of the first save.
    EXPECT_EQ(item->filePath(), file);
    EXPECT_EQ(entriesIn(inbox->directory() / "new"), (std::vector<std::string>{file.filename().string()}));
    EXPECT_EQ(inbox->items().count(), 1);

    auto reread = reopen()->defaultFolder(host::FolderInbox)->items().item(1)->asMail();
    EXPECT_EQ(reread->subject(), "son");
    EXPECT_EQ(reread->body(), "gövde");
}

TEST_F(StoreTest, RewritingAnotherProgramsMessageKeepsItsOtherHeaders) {
    auto inbox = inboxFolder();
    // A flagged file in cur/, as another program delivered it. After the rewrite it keeps this
    // exact name, and its Message-ID, encoded From and Date headers survive byte for byte.
    fileForeign(inbox, "qp-latin5.eml", "cur/1709622900.1_1.otherhost:2,S");
    auto item = inbox->items().item(1)->asMail();
    item->setSubject("Yeni konu");
    item->save();

    const std::string headers =
        headersOf(readFile(inbox->directory() / "cur" / "1709622900.1_1.otherhost:2,S"));
    EXPECT_NE(headers.find("Message-ID: <qp-1@example.org>"), std::string::npos) << headers;
    EXPECT_NE(headers.find("From: =?ISO-8859-9?Q?Ay=FEe_Y=FDlmaz?= <ayse@example.org>"), std::string::npos)
        << headers;
    EXPECT_NE(headers.find("Date: Tue, 05 Mar 2024 10:15:00 +0300"), std::string::npos) << headers;
    auto reread = reopen()->defaultFolder(host::FolderInbox)->items().item(1)->asMail();
    EXPECT_EQ(reread->subject(), "Yeni konu");
    EXPECT_EQ(reread->body().substr(0, 14), "Merhaba Ali,\r\n");
}

TEST_F(StoreTest, ANewItemIsNotInTheFolderUntilSaved) {
    auto inbox = inboxFolder();
    auto item = inbox->items().addMail();
    item->setSubject("taslak");
    // An item from addMail is neither listed nor written to new/ before its save; afterwards
    // item(1) is the same object as item.
    EXPECT_EQ(inbox->items().count(), 0);
    EXPECT_TRUE(entriesIn(inbox->directory() / "new").empty());
    item->save();
    EXPECT_EQ(inbox->items().count(), 1);
    EXPECT_EQ(inbox->items().item(1)->asMail(), item);
}

TEST_F(StoreTest, CloseSavesOrDiscards) {
    auto inbox = inboxFolder();

    auto saved = inbox->newMessage();
    saved->setSubject("kaydedildi");
    // close(0) saves. close(1) drops unsaved changes: the never-saved item loses its subject, and
    // the saved one returns to its saved subject. close(2) throws.
    saved->close(0);
    EXPECT_TRUE(saved->isSaved());

    auto dropped = inbox->newMessage();
    dropped->setSubject("atıldı");
    dropped->close(1);
    EXPECT_FALSE(dropped->isSaved());
    EXPECT_EQ(dropped->subject(), "");

    saved->setSubject("değişti");
    saved->close(1);
    EXPECT_EQ(saved->subject(), "kaydedildi");

    EXPECT_THROW(saved->close(2), host::HostError);
    EXPECT_EQ(subjects(*reopen()->defaultFolder(host::FolderInbox)),
              (std::vector<std::string>{"kaydedildi"}));
}

TEST_F(StoreTest, ItemsAreInDeliveryOrderOldestFirst) {
    auto inbox = inboxFolder();
    // Times come from the names: 1500000000 comes before both 1600000000 names, which are then
    // ordered by the rest of the name, M000001 before M000002, whichever of cur/ or new/ holds
    // them.
    fileForeign(inbox, "base64-utf8.eml", "cur/1600000000.M000002P1.a:2,S");
    fileForeign(inbox, "base64-utf8.eml", "new/1500000000.x.b");
    fileForeign(inbox, "base64-utf8.eml", "cur/1600000000.M000001P1.c:2,");
    // A name without a time: the file's own time places it.
    fileForeign(inbox, "base64-utf8.eml", "new/message-from-a-script");
    // Thirty years back puts the timeless file before every time carried in the other names.
    fs::last_write_time(inbox->directory() / "new" / "message-from-a-script",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 30));
    for (const char* subject : {"1", "2", "3"}) {
        auto item = inbox->newMessage();
        item->setSubject(subject);
        item->save();
    }
    std::vector<std::string> files;
    for (int i = 1; i <= inbox->items().count(); ++i) {
        std::string file =
            std::static_pointer_cast<MailMessage>(inbox->items().item(i)->asMail())->filePath().filename();
        // The first 18 characters are enough to tell the four older files apart.
        files.push_back(file.substr(0, 18));
    }
    std::vector<std::string> expected{"message-from-a-scr", "1500000000.x.b", "1600000000.M000001",
                                      "1600000000.M000002"};
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.begin() + 4), expected);
    std::vector<std::string> all = subjects(*inbox);
    // The three new items, saved now, follow the four older files in save order, and a reopened
    // store lists the same subjects.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 4, all.end()),
              (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(subjects(*reopen()->defaultFolder(host::FolderInbox)), all);
}

TEST_F(StoreTest, ANameStartingWithAnImpossibleTimeIsPlacedByTheFilesTime) {
    auto inbox = inboxFolder();
    struct Case {
        std::string file;
        int yearsAgo;
        bool timeFromName;
    };
    // The first three names start with digits the store does not take as a time, so file times set
    // 30, 25 and 20 years back order them. The last name's time is used.
    const Case cases[] = {
        {"new/123456789012345.M1P2.a", 30, false},
        {"cur/12345678901234567890.x.b:2,S", 25, false},
        {"new/99999999999.M1.c", 20, false}, // the year 5138
        {"new/1700000000.M1.d", 0, true},    // November 2023
    };
    for (const Case& c : cases) {
        fileForeign(inbox, "base64-utf8.eml", c.file);
        fs::last_write_time(inbox->directory() / c.file,
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * c.yearsAgo));
    }
    ASSERT_EQ(inbox->items().count(), static_cast<int>(std::size(cases)));
    for (int i = 1; i <= inbox->items().count(); ++i) {
        const Case& c = cases[i - 1];
        auto item = std::static_pointer_cast<MailMessage>(inbox->items().item(i)->asMail());
        EXPECT_EQ(item->filePath(), inbox->directory() / c.file);
        if (c.timeFromName) {
            // The name's 1700000000 seconds in microseconds, plus 1, the number after M in "M1".
            EXPECT_EQ(item->deliveryTime().time_since_epoch(), std::chrono::microseconds(1700000000000001));
        } else {
            // deliveryTime is a system_clock point; converting it to file_clock lets it be
            // compared with the file's own time, and the two must agree to under a microsecond.
            auto delivered = std::chrono::file_clock::from_sys(item->deliveryTime());
            EXPECT_LT(std::chrono::abs(delivered - fs::last_write_time(item->filePath())),
                      std::chrono::microseconds(1))
                << c.file;
        }
    }
}

TEST_F(StoreTest, ManyDeliveriesKeepTheirOrderAcrossReopening) {
    auto folder = inboxFolder()->addSubfolder("SMS Inbox");
    std::vector<std::string> expected;
    // Each of the 300 items is saved and then moved into its own folder in quick succession. The
    // order must hold in memory and after reopen, with exactly 300 files in new/.
    for (int i = 0; i < 300; ++i) {
        auto item = folder->items().addMail();
        item->setSubject(std::to_string(i));
        item->save();
        item->move(*folder);
        expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(subjects(*folder), expected);
    EXPECT_EQ(entriesIn(folder->directory() / "new").size(), 300u);
    EXPECT_EQ(subjects(*reopen()->folderByPath("Inbox/SMS Inbox")), expected);
}

TEST_F(StoreTest, MoveRenamesTheFileIntoTheTargetMaildir) {
    auto inbox = inboxFolder();
    auto sms = inbox->addSubfolder("SMS Inbox");
    auto item = inbox->newMessage();
    item->setSubject("taşınacak");
    item->setBody("gövde");
    item->save();
    const std::string fileName = item->filePath().filename();

    // move returns the same object and updates its folder and path; the file keeps its name.
    auto moved = item->move(*sms);
    EXPECT_EQ(moved, item);
    EXPECT_EQ(item->folder(), sms);
    EXPECT_EQ(item->filePath(), sms->directory() / "new" / fileName);
    EXPECT_TRUE(entriesIn(inbox->directory() / "new").empty());
    EXPECT_EQ(entriesIn(sms->directory() / "new"), (std::vector<std::string>{fileName}));
    EXPECT_EQ(inbox->items().count(), 0);
    EXPECT_EQ(sms->items().count(), 1);
    EXPECT_EQ(sms->items().item(1)->asMail(), item);
    EXPECT_EQ(moved->body(), "gövde");

    auto reread = reopen()->folderByPath("Inbox/SMS Inbox");
    EXPECT_EQ(subjects(*reread), (std::vector<std::string>{"taşınacak"}));
}

TEST_F(StoreTest, MoveKeepsTheFlagsOfASeenMessage) {
    auto inbox = inboxFolder();
    auto deleted = m_store->defaultFolder(host::FolderDeletedItems);
    fileForeign(inbox, "base64-utf8.eml", "cur/1700000000.1_1.otherhost:2,RS");
    // The :2,RS flags and the cur/ directory carry over to the target.
    inbox->items().item(1)->asMail()->move(*deleted);
    EXPECT_EQ(entriesIn(deleted->directory() / "cur"),
              (std::vector<std::string>{"1700000000.1_1.otherhost:2,RS"}));
    EXPECT_TRUE(entriesIn(inbox->directory() / "cur").empty());
}

TEST_F(StoreTest, MoveIntoAFolderHoldingTheSameFileNameGivesANewName) {
    auto inbox = inboxFolder();
    auto drafts = m_store->defaultFolder(host::FolderDrafts);
    fileForeign(inbox, "base64-utf8.eml", "new/1700000000.1_1.otherhost");
    fileForeign(drafts, "qp-latin5.eml", "new/1700000000.1_1.otherhost");
    auto item = inbox->items().item(1)->asMail();
    // The target already holds this name, so the moved item gets a new one. The draft's file keeps
    // its content, and the moved item still reads its own subject.
    item->move(*drafts);
    EXPECT_EQ(drafts->items().count(), 2);
    EXPECT_EQ(entriesIn(drafts->directory() / "new").size(), 2u);
    EXPECT_EQ(readFile(drafts->directory() / "new" / "1700000000.1_1.otherhost"),
              readFile(fixturePath("qp-latin5.eml")));
    EXPECT_EQ(item->subject(), "Teslimat raporu: İletildi ✓");
}

// How the add-in files: add to the folder, set the texts, save (or close with saving), move into the same
// folder.
TEST_F(StoreTest, FilingIntoTheItemsOwnFolderLeavesOneMessage) {
    auto sms = inboxFolder()->addSubfolder("SMS Inbox");
    for (bool closeToSave : {false, true}) {
        auto item = sms->items().addMail();
        item->setSubject("Tavrilo - Gelen mesaj");
        item->setBody("Mesaj : merhaba");
        // Either way the item is saved before the move into its own folder, which must not
        // duplicate the file; two passes leave two messages.
        closeToSave ? item->close(0) : item->save();
        auto moved = item->move(*sms);
        EXPECT_EQ(moved, item);
    }
    EXPECT_EQ(sms->items().count(), 2);
    EXPECT_EQ(entriesIn(sms->directory() / "new").size(), 2u);
}

TEST_F(StoreTest, MovingAnUnsavedItemDeliversItIntoTheTarget) {
    auto inbox = inboxFolder();
    auto sent = m_store->defaultFolder(host::FolderSentMail);
    auto item = inbox->items().addMail();
    item->setSubject("doğrudan");
    // Never saved: the move writes it straight into Sent's new/, and the Inbox never lists it.
    item->move(*sent);
    EXPECT_EQ(inbox->items().count(), 0);
    EXPECT_EQ(subjects(*sent), (std::vector<std::string>{"doğrudan"}));
    EXPECT_EQ(entriesIn(sent->directory() / "new").size(), 1u);
}

TEST_F(StoreTest, MoveSavesPendingChangesFirst) {
    auto inbox = inboxFolder();
    auto sent = m_store->defaultFolder(host::FolderSentMail);
    auto item = inbox->newMessage();
    item->setSubject("eski");
    item->save();
    item->setSubject("yeni");
    // The changed subject is written as part of the move, so the reopened Sent folder shows
    // "yeni", not "eski".
    item->move(*sent);
    EXPECT_EQ(subjects(*reopen()->defaultFolder(host::FolderSentMail)), (std::vector<std::string>{"yeni"}));
}

TEST_F(StoreTest, MoveOnlyIntoMailFoldersOfTheSameStore) {
    auto item = inboxFolder()->newMessage();
    item->save();
    auto contacts = m_store->getDefaultFolder(host::FolderContacts);
    // A contacts folder of the same store is refused.
    EXPECT_THROW(item->move(*contacts), host::HostError);

    // otherRoot is declared before other, so the second store is destroyed before its directory.
    testing_support::TempDir otherRoot;
    auto other = mailstore::MailStore::open(otherRoot.path());
    EXPECT_THROW(item->move(*other->getDefaultFolder(host::FolderInbox)), host::HostError);
    // After both refusals the item is still in the Inbox.
    EXPECT_EQ(inboxFolder()->items().count(), 1);
}

TEST_F(StoreTest, AnItemMovedWithinItsFolderByAnotherProgramIsFoundAgain) {
    auto inbox = inboxFolder();
    auto sent = m_store->defaultFolder(host::FolderSentMail);
    auto item = inbox->newMessage();
    item->setSubject("okundu");
    item->save();
    // A mail reader marks it seen: new/NAME becomes cur/NAME:2,S.
    const std::string name = item->filePath().filename();
    // Renamed with fs::rename, outside the store, as another mail reader would do it.
    fs::rename(item->filePath(), inbox->directory() / "cur" / (name + ":2,S"));

    // Listing again finds the file under its new name. After the save through same, item also
    // reports the cur/ path, so both handles follow the rename.
    auto same = inbox->items().item(1)->asMail();
    same->setSubject("okundu ve değişti");
    same->save();
    EXPECT_EQ(item->filePath(), inbox->directory() / "cur" / (name + ":2,S"));
    item->move(*sent);
    // The move keeps the flagged name and the cur/ directory.
    EXPECT_EQ(entriesIn(sent->directory() / "cur"), (std::vector<std::string>{name + ":2,S"}));
    EXPECT_EQ(subjects(*reopen()->defaultFolder(host::FolderSentMail)),
              (std::vector<std::string>{"okundu ve değişti"}));
}

TEST_F(StoreTest, AnItemDeletedByAnotherProgramFailsWhenUsed) {
    auto inbox = inboxFolder();
    auto item = inbox->newMessage();
    item->save();
    // Removed outside the store; the next save and the next move both throw HostError.
    fs::remove(item->filePath());
    item->setSubject("artık yok");
    EXPECT_THROW(item->save(), host::HostError);
    EXPECT_THROW(item->move(*m_store->defaultFolder(host::FolderSentMail)), host::HostError);
}
