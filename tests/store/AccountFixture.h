#pragma once

// A copy of the shipped template as the add-in folder, the user's database in a data folder of the test, a
// real smscenter as the message center, plain widgets as the forms, a recording login-dialog hook and
// recorded message boxes.

#include "common/FormRegistry.h"
#include "common/MsgBox.h"
#include "common/State.h"
#include "platform/db/Recordset.h"
#include "store/AccountCheck.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"
#include "store/SecretStore.h"

#include "support/DataHome.h"
#include "support/SmsCenterProcess.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace accounttest {

// The message-center accounts the tests log in with: one internet account, one intranet account.
inline constexpr const char* kAccounts = "[account]\n"
                                         "user = demo\n"
                                         "client = 1234\n"
                                         "password = Demo-Gizli-91\n"
                                         "credit = 100\n"
                                         "[account]\n"
                                         "user = ic\n"
                                         "password = icpass\n"
                                         "intranet = yes\n";

// The internet account's password; distinctive, so that finding it in a file means it was written there.
inline constexpr const char* kDemoPassword = "Demo-Gizli-91";

// The forms a command may open.
inline const std::vector<std::string> kTargetForms = {"frmSender", "frmAyarlar", "frmRapor", "frmHakkinda",
                                                      "frmDestek"};

// True inside run-with-keyring.sh: a private session bus with its own unlocked keyring. Outside it the tests
// that store passwords would reach the desktop's real keyring, so they do not run.
inline bool privateKeyring() {
    const char* flag = std::getenv("TAVRILO_TEST_KEYRING");
    return flag != nullptr && std::string(flag) == "1";
}

struct Box {
    std::string text;
    int style;
    std::string title;
};

// Every byte of a file, or the empty text when it does not exist.
inline std::string rawBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AccountFixture : public ::testing::Test {
public:
    // needKeyring: the test stores passwords in the Secret Service.
    void prepare(bool needKeyring) {
        ASSERT_NE(qApp, nullptr) << "the program's QApplication (support/QtTestApplication.h) is missing";
        mdlGenel::ResetState();
        store::ResetSecretSession();
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   m_dir / "bronteks.db");
        mdlGenel::SetAddinFolder(m_dir.path());
        if (needKeyring) {
            for (const char* gateway : {"Tavrilo", "Nettaro", store::kInteractiveSecretGateway}) {
                ASSERT_EQ(store::ClearSecrets(gateway).status, store::SecretStatus::Ok);
            }
        }
        m_center = std::make_unique<testsupport::SmsCenterProcess>(
            testsupport::SmsCenterOptions().withAdmin().withAccounts(kAccounts));
        ::setenv("TAVRILO_CENTER_URL", m_center->baseUrl().c_str(), 1);
        ::setenv("TAVRILO_WEB_URL", "https://web.tavrilo.example:8443/site/", 1);
        m_previousBox =
            SetMsgBoxFunction([this](const std::string& text, int style, const std::string& title) {
                m_boxes.push_back({text, style, title});
                return static_cast<int>(vbOK);
            });
        for (const std::string& name : kTargetForms) {
            forms::RegisterForm(name, [this, name] {
                ++m_made[name];
                auto form = std::make_unique<QWidget>();
                form->setObjectName(QString::fromStdString(name));
                return form;
            });
        }
        forms::RegisterForm(store::kLoginFormName, [this] {
            ++m_made[store::kLoginFormName];
            return std::make_unique<QWidget>();
        });
        store::SetLoginDialogHook([this](QWidget* dialog, const std::string& target) {
            EXPECT_EQ(dialog, forms::Find(store::kLoginFormName));
            m_loginTargets.push_back(target);
        });
    }

    void TearDown() override {
        for (const std::string& name : forms::LoadedForms()) {
            forms::Unload(name);
        }
        forms::DestroyUnloadedForms();
        store::SetLoginDialogHook({});
        SetMsgBoxFunction(std::move(m_previousBox));
        mdlGenel::ResetState();
        store::ResetSecretSession();
        mdlGenel::SetAddinFolder({});
        ::unsetenv("TAVRILO_CENTER_URL");
        ::unsetenv("TAVRILO_WEB_URL");
    }

    // The user's database the add-in works on.
    std::filesystem::path dbPath() const { return m_dataHome.database(); }

    // No database at all: neither the user's copy nor the template to make one from.
    void removeDatabase() {
        mdlGenel::ResetState();
        std::filesystem::remove(dbPath());
        std::filesystem::remove(m_dir / "bronteks.db");
    }

    // Runs one statement on the test's database through the add-in's own connection.
    void sql(const std::string& statement) {
        store::OpenLocalDatabase();
        mdlGenel::LocalDb().execute(statement);
    }

    // One column of the settings row.
    std::string setting(const std::string& column) {
        store::OpenLocalDatabase();
        db::Recordset rs;
        rs.open("SELECT " + column + " FROM tbl_ayarlar", mdlGenel::LocalDb());
        return rs.eof() || rs.field(0).isNull() ? std::string("<none>") : std::string(rs.field(0).text());
    }

    bool shown(const std::string& form) {
        QWidget* widget = forms::Find(form);
        return widget != nullptr && widget->isVisible();
    }

    // Whether the message center received any protocol request.
    bool centerAsked() const {
        return testsupport::httpRequest(m_center->port(), "POST", "/admin/last-request", "").status != 404;
    }

    // Whether a password left a trace in the database file or its journals.
    bool onDisk(const std::string& password) const {
        for (const char* suffix : {"", "-journal", "-wal"}) {
            const std::string bytes = rawBytes(dbPath().string() + suffix);
            if (bytes.find(password) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    testing_support::TempDir m_dir;
    testing_support::DataHome m_dataHome{m_dir / "data"};
    std::unique_ptr<testsupport::SmsCenterProcess> m_center;
    std::vector<Box> m_boxes;
    std::vector<std::string> m_loginTargets;
    std::map<std::string, int> m_made;
    MsgBoxFunction m_previousBox;
};

} // namespace accounttest
