/*
 * Tests for the Maildir helpers. These cover unique file names that carry their delivery time,
 * reading times from other tools' names and cutting off the info part, and escaping and
 * case-folding folder names for their directories. They also cover the file steps: deliverFile
 * writes into tmp and renames into place, directories are created and synced, stale temporaries
 * are cleaned up, and a rename may not overwrite. A DirectorySyncs object records each directory
 * sync made while it exists, which lets tests check that every rename or creation is followed by a
 * sync of its parent.
 */
#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace mailstore::maildir;
using store_test::DirectorySyncs;
using store_test::readFile;
using testing_support::TempDir;

namespace {

bool isEmptyDir(const fs::path& dir) {
    return fs::is_empty(dir);
}

} // namespace

// Two names made at the same instant must still order strictly, and each name must encode its
// microseconds. They may hold no '/' (path separator) and no ':' (which starts the info part), and
// may not begin with '.'.
TEST(MaildirNames, NamesIssuedAtOneInstantStillIncreaseAndCarryTheirTime) {
    auto now = std::chrono::system_clock::now();
    OrderKey first = newUniqueName(now);
    OrderKey second = newUniqueName(now);
    EXPECT_LT(first, second);
    EXPECT_NE(first.name, second.name);
    for (const OrderKey& key : {first, second}) {
        EXPECT_EQ(timeFromName(key.name), key.micros) << key.name;
        EXPECT_EQ(key.name.find_first_of("/:"), std::string::npos) << key.name;
        EXPECT_FALSE(key.name.starts_with('.'));
    }
}

// The leading digits are seconds, and ".M<digits>" adds microseconds. For example,
// "1700000000.M5P1.host" gives 1700000000 * 10^6 + 5. Without an M part the microseconds are 0,
// and a name with no leading digits or no following '.' gives nullopt.
TEST(MaildirNames, TimeIsReadFromTheStartOfAnyToolsName) {
    struct Case {
        std::string name;
        std::optional<std::int64_t> micros;
    };
    const Case cases[] = {
        {"1700000000.M123456P42Q1R00ff.host", 1700000000123456},
        {"1700000000.M5P1.host", 1700000000000005},
        {"1700000000.12345_1.otherhost:2,S", 1700000000000000},
        {"1700000000.P123Q4.host:2,RS", 1700000000000000},
        {"abc.M1.host", std::nullopt},
        {"1700000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeFromName(c.name), c.micros) << c.name;
    }
}

// Other programs' names may start with any run of digits; only a time a system_clock time point can hold
// is one (the latest is 9223372036.854775 seconds, in 2262).
TEST(MaildirNames, ALongNumberAtTheStartIsNoTime) {
    struct Case {
        std::string name;
        std::optional<std::int64_t> micros;
    };
    // "9223372036.M854775" is exactly the last accepted microsecond, and one more is refused.
    // Leading zeros do not count toward the limit: the 19-digit "0000000001700000000" still reads
    // as 1700000000 seconds.
    const Case cases[] = {
        {"123456789012345.M1P2.host", std::nullopt},          // 15 digits
        {"12345678901234567890.M1P2.host:2,S", std::nullopt}, // 20 digits
        {"9223372036854775808.x.host", std::nullopt},         // beyond 64 bits by itself
        {"9999999999999.M999999.host", std::nullopt},         // 13 digits: seconds * 10^6 overflows
        {"99999999999.M1.host", std::nullopt},                // in range as microseconds, not as a time point
        {"9223372036.M854776.host", std::nullopt},
        {"9223372037.host", std::nullopt},
        {"9223372036.M854775.host", 9223372036854775},
        {"0000000001700000000.M5.host", 1700000000000005},
        {"1700000000.M123456P42Q1R00ff.host", 1700000000123456},
        {"0.host", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeFromName(c.name), c.micros) << c.name;
        if (auto micros = timeFromName(c.name)) {
            // Every time that is accepted converts back to a time point with exactly that many
            // microseconds since the epoch.
            EXPECT_EQ(deliveryTimeOf(OrderKey{*micros, c.name}).time_since_epoch(),
                      std::chrono::microseconds(*micros))
                << c.name;
        }
    }
}

// The cut is made at the first ':', so "a:b:c" keeps only "a", and an empty info part ("2,") is
// removed as well.
TEST(MaildirNames, BaseNameDropsTheInfoPart) {
    const std::pair<std::string, std::string> cases[] = {
        {"1.M1.h:2,S", "1.M1.h"}, {"1.M1.h", "1.M1.h"}, {"a:b:c", "a"}, {"1.M1.h:2,", "1.M1.h"}};
    for (const auto& [name, base] : cases) {
        EXPECT_EQ(baseName(name), base) << name;
    }
}

// Escapes use %XX with the byte's uppercase hex: '/', '%', a leading '.', control characters, and
// the first letter of cur, new or tmp in any case. "tmp2", "a.b" and non-ASCII letters are kept as
// they are.
TEST(FolderNames, OnlyNamesThatWouldBreakTheLayoutAreEscapedAndAllComeBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"SMS Inbox", "SMS Inbox"},
        {"Gelen Kutusu İş", "Gelen Kutusu İş"},
        {"a/b", "a%2Fb"},
        {"50%", "50%25"},
        {".hidden", "%2Ehidden"},
        {"a.b", "a.b"},
        {"cur", "%63ur"},
        {"New", "%4Eew"},
        {"TMP", "%54MP"},
        {"tmp2", "tmp2"},
        {"tab\there", "tab%09here"},
    };
    for (const auto& [name, directory] : cases) {
        EXPECT_EQ(encodeFolderName(name), directory) << name;
        EXPECT_EQ(decodeFolderName(directory), name) << directory;
    }
}

// A '%' that is not followed by two hex digits is left alone when decoding, so directory names
// written by other tools come back unchanged.
TEST(FolderNames, DirectoriesOfOtherToolsKeepStrayPercentSigns) {
    EXPECT_EQ(decodeFolderName("100%"), "100%");
    EXPECT_EQ(decodeFolderName("%zz and %4"), "%zz and %4");
}

// Folding equates case, ß with "ss", composed with decomposed ü, and Turkish Ş/Ğ with ş/ğ. Spacing
// and other letters still make names differ.
TEST(FolderNames, FoldingEquatesWhatCaseInsensitiveFileSystemsWould) {
    const std::pair<std::string, std::string> same[] = {
        {"SMS Inbox", "sms inbox"}, {"SMS Inbox", "SMS INBOX"},
        {"Straße", "STRASSE"},      {"G\xC3\xBCl", "Gu\xCC\x88l"}, // composed and decomposed ü
        {"ŞUBAT Ğ", "şubat ğ"},
    };
    for (const auto& [a, b] : same) {
        EXPECT_EQ(foldFolderName(a), foldFolderName(b)) << a << " / " << b;
    }
    const std::pair<std::string, std::string> different[] = {
        {"SMS Inbox", "SMS  Inbox"}, {"SMS Inbox", "SMS Inbox "}, {"SMS Inbox", "SMS Outbox"}};
    for (const auto& [a, b] : different) {
        EXPECT_NE(foldFolderName(a), foldFolderName(b)) << a << " / " << b;
    }
}

// Each test gets a fresh temporary directory with tmp and new, but no cur. The delivery target is
// new/msg.
class DeliverFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* part : {"tmp", "new"}) {
            fs::create_directory(m_dir / part);
        }
    }
    fs::path tmp() const { return m_dir / "tmp"; }
    fs::path target() const { return m_dir / "new" / "msg"; }
    TempDir m_dir;
};

// 100000 bytes check that large contents arrive whole, and tmp must be empty once the rename is
// done.
TEST_F(DeliverFileTest, TheTargetHoldsAllBytesAndNothingStaysInTmp) {
    std::string bytes(100000, 'x');
    deliverFile(tmp(), target(), bytes, false);
    EXPECT_EQ(readFile(target()), bytes);
    EXPECT_TRUE(isEmptyDir(tmp()));
}

// With replace false, an existing target throws and keeps "first", and the temporary file is still
// removed. With replace true, the target is overwritten.
TEST_F(DeliverFileTest, AnExistingTargetIsKeptUnlessReplacingIsAsked) {
    deliverFile(tmp(), target(), "first", false);
    EXPECT_THROW(deliverFile(tmp(), target(), "second", false), host::HostError);
    EXPECT_EQ(readFile(target()), "first");
    EXPECT_TRUE(isEmptyDir(tmp()));

    deliverFile(tmp(), target(), "third", true);
    EXPECT_EQ(readFile(target()), "third");
    EXPECT_TRUE(isEmptyDir(tmp()));
}

// A fresh DirectorySyncs per round records only that delivery's syncs: new/ must be synced with
// msg already in it.
TEST_F(DeliverFileTest, TheTargetsDirectoryIsSyncedAfterTheRename) {
    for (bool replace : {false, true}) {
        DirectorySyncs syncs;
        deliverFile(tmp(), target(), "bytes", replace);
        EXPECT_TRUE(syncs.syncedWith(m_dir / "new", "msg")) << replace;
    }
}

// The result is true only when something was made, and each new level is synced in its parent:
// three syncs for a/b/c. An existing path gives false with no syncs. A file in the way throws
// filesystem_error, not HostError.
TEST(CreateDirectories, EachDirectoryMadeIsSyncedInItsParent) {
    TempDir dir;
    DirectorySyncs syncs;
    EXPECT_TRUE(createDirectories(dir / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(syncs.syncedWith(dir.path(), "a"));
    EXPECT_TRUE(syncs.syncedWith(dir / "a", "b"));
    EXPECT_TRUE(syncs.syncedWith(dir / "a/b", "c"));
    EXPECT_EQ(syncs.all().size(), 3u);

    syncs.clear();
    EXPECT_FALSE(createDirectories(dir / "a/b"));
    EXPECT_TRUE(syncs.all().empty());
    std::ofstream(dir / "file") << "x";
    EXPECT_THROW(createDirectories(dir / "file"), fs::filesystem_error);
    EXPECT_THROW(createDirectories(dir / "file/sub"), fs::filesystem_error);
}

// Syncing an existing directory succeeds, while a missing one throws HostError.
TEST(SyncDirectory, AMissingDirectoryFails) {
    TempDir dir;
    EXPECT_NO_THROW(syncDirectory(dir.path()));
    EXPECT_THROW(syncDirectory(dir / "missing"), host::HostError);
}

// The target's directory does not exist, so the rename fails in both modes, and the file written
// to tmp must be removed each time.
TEST_F(DeliverFileTest, AFailedRenameRemovesTheTemporaryFile) {
    EXPECT_THROW(deliverFile(tmp(), m_dir / "missing" / "msg", "bytes", false), host::HostError);
    EXPECT_THROW(deliverFile(tmp(), m_dir / "missing" / "msg", "bytes", true), host::HostError);
    EXPECT_TRUE(isEmptyDir(tmp()));
}

// Each own file is given a name time and a modification time of the same age, so 37 hours is
// removed while 35 hours and 0 are kept. A name newUniqueName did not make survives even at 100
// hours.
TEST_F(DeliverFileTest, OnlyOwnTemporariesOlderThanThirtySixHoursAreCleanedUp) {
    const auto ours = [](std::int64_t secondsAgo) {
        return newUniqueName(std::chrono::system_clock::now() - std::chrono::seconds(secondsAgo)).name;
    };
    const std::string old = ours(37 * 3600), recent = ours(35 * 3600), fresh = ours(0);
    // Another program's temporary file, however old, is left alone.
    const std::string foreign = "1700000000.12345_1.otherhost";
    const std::pair<std::string, int> files[] = {{old, 37}, {recent, 35}, {fresh, 0}, {foreign, 100}};
    for (const auto& [name, hours] : files) {
        std::ofstream(tmp() / name) << "partial";
        fs::last_write_time(tmp() / name, fs::file_time_type::clock::now() - std::chrono::hours(hours));
    }
    removeStaleTemporaries(tmp());
    EXPECT_FALSE(fs::exists(tmp() / old));
    EXPECT_TRUE(fs::exists(tmp() / recent));
    EXPECT_TRUE(fs::exists(tmp() / fresh));
    EXPECT_TRUE(fs::exists(tmp() / foreign));
}

// A target that exists gives false and leaves both files untouched. A free target gives true and
// moves the file. A missing source throws HostError.
TEST(RenameNoReplace, NeverOverwrites) {
    TempDir dir;
    std::ofstream(dir / "a") << "a";
    std::ofstream(dir / "b") << "b";
    EXPECT_FALSE(renameNoReplace(dir / "a", dir / "b"));
    EXPECT_EQ(readFile(dir / "b"), "b");
    EXPECT_TRUE(renameNoReplace(dir / "a", dir / "c"));
    EXPECT_EQ(readFile(dir / "c"), "a");
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_THROW(renameNoReplace(dir / "gone", dir / "d"), host::HostError);
}
