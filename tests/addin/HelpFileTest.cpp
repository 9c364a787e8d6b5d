/*
 * Checks how addin::OpenHelpFile handles the help page in the add-in folder. It offers the page to
 * the opener set by SetHelpOpener, or to xdg-open found on PATH when none is set. When that opener
 * reports failure, it shows the page in one top-level QTextBrowser. SetUp writes the page and
 * points mdlGenel's add-in folder at it. TearDown clears the opener, closes visible viewers and
 * runs deferred deletes, so each test counts viewers from zero.
 */
#include "addin/HelpFile.h"

#include "common/State.h"

#include "EnvOverride.h"
#include "support/QtTestApplication.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using testing_support::EnvOverride;
using testing_support::TempDir;

namespace {

// A help page beside a stand-in library folder, and no viewer left from a test before.
class HelpFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The page goes in the addin subfolder, and the folder must exist first: the ofstream
        // below fails without any exception if it does not.
        std::filesystem::create_directory(m_dir / "addin");
        std::ofstream(page())
            << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Yardım</title></head>"
               "<body><h1>Tavrilo Yardımı</h1><p>SMS Gönder, Raporlar, Ayarlar</p></body></html>";
        mdlGenel::SetAddinFolder(m_dir / "addin");
    }
    void TearDown() override {
        addin::SetHelpOpener({});
        for (QTextBrowser* viewer : viewers()) {
            viewer->close();
        }
        // Deferred deletions posted while the viewers close run here, so no closed viewer lingers
        // among the top-level widgets the next test looks at.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mdlGenel::SetAddinFolder({});
    }

    std::filesystem::path page() const { return m_dir / "addin" / "tavrilo.html"; }

    // The help viewers on the screen.
    static std::vector<QTextBrowser*> viewers() {
        std::vector<QTextBrowser*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* browser = qobject_cast<QTextBrowser*>(widget);
            // A closed widget can stay top-level until it is deleted, so only visible browsers
            // count as viewers on the screen.
            if (browser != nullptr && browser->isVisible()) {
                found.push_back(browser);
            }
        }
        return found;
    }

    TempDir m_dir;
};

TEST_F(HelpFileTest, APageTheDesktopCannotOpenShowsInTheViewer) {
    std::vector<std::filesystem::path> offered;
    addin::SetHelpOpener([&](const std::filesystem::path& file) {
        offered.push_back(file);
        // Returning false says the desktop could not open the page, which is what sends
        // OpenHelpFile to its own viewer.
        return false;
    });
    addin::OpenHelpFile();
    // The opener is asked exactly once, with the page's full path.
    EXPECT_EQ(offered, std::vector<std::filesystem::path>{page()});
    ASSERT_EQ(viewers().size(), 1u);
    QTextBrowser* viewer = viewers().front();
    EXPECT_EQ(viewer->windowTitle().toStdString(), "Tavrilo Yardım");
    // The viewer is pointed at the same file the opener was offered, by its file URL.
    EXPECT_EQ(viewer->source(), QUrl::fromLocalFile(QString::fromStdString(page().string())));
    EXPECT_TRUE(viewer->toPlainText().contains(QStringLiteral("Tavrilo Yardımı")));

    // A second click brings the same window forward.
    addin::OpenHelpFile();
    // Still one visible viewer, and the very same pointer, so the second call reused the window
    // instead of making another.
    EXPECT_EQ(viewers(), std::vector<QTextBrowser*>{viewer});
}

TEST_F(HelpFileTest, APageTheDesktopOpensShowsNoViewer) {
    addin::SetHelpOpener([](const std::filesystem::path&) { return true; });
    addin::OpenHelpFile();
    EXPECT_TRUE(viewers().empty());
}

// The desktop's own opener: xdg-open runs, finds no handler for the page and says so by its exit status.
TEST_F(HelpFileTest, ALauncherThatFindsNoHandlerLeadsToTheViewer) {
    const std::filesystem::path bin = m_dir / "bin";
    std::filesystem::create_directory(bin);
    const std::filesystem::path asked = m_dir / "asked";
    // The script writes its first argument to `asked`, prints an error on stderr and exits with
    // status 3, failing the way a launcher with no handler does.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << asked.string()
                                    << "'\necho 'xdg-open: no method available for opening' >&2\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // The test's bin folder comes first on PATH, so this script is found before any installed
    // xdg-open.
    const EnvOverride path("PATH", bin.string() + ":/usr/bin:/bin");

    addin::OpenHelpFile();
    // The viewer appears only after the launcher's failure comes back through the event loop, so
    // events are processed in 50 ms slices for up to 30000 ms.
    const QDeadlineTimer patience(30000);
    while (viewers().empty() && !patience.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_EQ(viewers().size(), 1u);
    EXPECT_EQ(viewers().front()->source(), QUrl::fromLocalFile(QString::fromStdString(page().string())));
    std::ifstream in(asked);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              page().string());
}

TEST_F(HelpFileTest, AMissingPageShowsNothing) {
    // With the page gone, the counter below shows that the opener is never called.
    std::filesystem::remove(page());
    int offered = 0;
    addin::SetHelpOpener([&](const std::filesystem::path&) {
        ++offered;
        return false;
    });
    addin::OpenHelpFile();
    EXPECT_EQ(offered, 0);
    EXPECT_TRUE(viewers().empty());
}

} // namespace
