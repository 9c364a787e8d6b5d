// Before any Qt header: GLib names a member "signals", which Qt defines as a macro.
#include <libsecret/secret.h>

#include "AccountFixture.h"

// The one QApplication of the program, for every file of it.
#include "support/QtTestApplication.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

using accounttest::AccountFixture;

namespace {

// Owns a bus name on a connection of its own and drops every call made to it, counting them: a Secret
// Service that never answers, or a keyring prompter that never shows.
class SilentBusName {
public:
    explicit SilentBusName(const char* name) {
        GError* error = nullptr;
        m_connection = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (m_connection == nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_dbus_connection_add_filter(
            m_connection,
            [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer calls) -> GDBusMessage* {
                if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
                    ++*static_cast<std::atomic<int>*>(calls);
                    g_object_unref(message);
                    return nullptr;
                }
                return message;
            },
            &m_calls, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, &error);
        if (reply == nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        EXPECT_EQ(result, 1u) << "the name " << name << " is taken";
    }
    ~SilentBusName() {
        if (m_connection != nullptr) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
    }
    SilentBusName(const SilentBusName&) = delete;
    SilentBusName& operator=(const SilentBusName&) = delete;

    // How many calls came to the name.
    int calls() const { return m_calls.load(); }

private:
    GDBusConnection* m_connection = nullptr;
    std::atomic<int> m_calls{0};
};

// --- with the private, unlocked keyring

class SecretKeyringTest : public AccountFixture {
public:
    void SetUp() override {
        if (!accounttest::privateKeyring()) {
            GTEST_SKIP() << "needs the private keyring of run-with-keyring.sh";
        }
        prepare(true);
    }

    // A new run of the add-in on the same database: nothing of this run's memory is left.
    void newRun() {
        for (const std::string& name : forms::LoadedForms()) {
            forms::Unload(name);
        }
        mdlGenel::ResetState();
        store::ResetSecretSession();
        m_loginTargets.clear();
    }
};

TEST_F(SecretKeyringTest, KeyedByGatewayUserAndClientCode) {
    ASSERT_EQ(store::StoreSecret({"Tavrilo", "ali", "1"}, "bir").status, store::SecretStatus::Ok);
    ASSERT_EQ(store::StoreSecret({"Tavrilo", "ali", "2"}, "iki").status, store::SecretStatus::Ok);
    ASSERT_EQ(store::StoreSecret({"Nettaro", "ali", "1"}, "üç").status, store::SecretStatus::Ok);
    const std::vector<std::pair<store::SecretKey, std::string>> expected = {
        {{"Tavrilo", "ali", "1"}, "bir"}, {{"Tavrilo", "ali", "2"}, "iki"}, {{"Nettaro", "ali", "1"}, "üç"}};
    for (const auto& [key, value] : expected) {
        std::string password;
        ASSERT_EQ(store::LookupSecret(key, password).status, store::SecretStatus::Ok)
            << key.gateway << key.clientCode;
        EXPECT_EQ(password, value);
    }
    std::string password = "unchanged";
    EXPECT_EQ(store::LookupSecret({"Tavrilo", "veli", "1"}, password).status, store::SecretStatus::NotFound);
    EXPECT_EQ(password, "unchanged");

    ASSERT_EQ(store::ClearSecrets("Tavrilo").status, store::SecretStatus::Ok);
    EXPECT_EQ(store::LookupSecret({"Tavrilo", "ali", "1"}, password).status, store::SecretStatus::NotFound);
    EXPECT_EQ(store::LookupSecret({"Tavrilo", "ali", "2"}, password).status, store::SecretStatus::NotFound);
    EXPECT_EQ(store::LookupSecret({"Nettaro", "ali", "1"}, password).status, store::SecretStatus::Ok);
}

TEST_F(SecretKeyringTest, StoredAccountWorksInTheNextRun) {
    store::SaveAccount("demo", accounttest::kDemoPassword, "1234", "1", "Tavrilo", "");
    EXPECT_EQ(setting("parola"), "");
    newRun();
    store::ShowWithAccountCheck("frmSender");
    EXPECT_TRUE(shown("frmSender"));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_NE(
        m_center->lastRequest().find(std::string("<PassWord>") + accounttest::kDemoPassword + "</PassWord>"),
        std::string::npos);
}

TEST_F(SecretKeyringTest, NoPasswordReachesTheDatabaseFile) {
    const std::string internet = "Gizli-İnternet-7x'q";
    const std::string intranet = "Gizli-İntranet-9z";
    const std::string interactive = "Gizli-Etkileşim-5y";
    store::SaveAccount("demo", internet, "1234", "1", "Tavrilo", "");
    store::SaveAccount("ic", intranet, "", "1", "Nettaro", m_center->url());
    store::SaveInteractiveAccount("gelen", interactive);
    store::ShowWithAccountCheck("frmSender");
    EXPECT_EQ(setting("parola_i"), "");
    EXPECT_EQ(store::ReadParam("interaktif_sifre"), "");
    EXPECT_EQ(store::ReadParam("interaktif_kullanici"), "gelen");
    mdlGenel::ResetState(); // closes the database, so every page is in the file
    for (const std::string& password : {internet, intranet, interactive}) {
        EXPECT_FALSE(onDisk(password)) << password;
    }
    store::ResetSecretSession();
    EXPECT_EQ(store::InteractivePassword(), interactive);
}

// A database written before passwords moved out holds them in the clear; the first read moves each one
// into the Secret Service and wipes it from the file.
TEST_F(SecretKeyringTest, ClearTextPasswordsAreTakenOver) {
    sql("UPDATE tbl_ayarlar SET kullanici_adi = 'demo', parola = '" +
        std::string(accounttest::kDemoPassword) +
        "', ckey = '1234', flg_kaydet = '1', "
        "kullanici_adi_i = 'ic', parola_i = 'Eski-İntranet-Parola', flg_kaydet_i = '1'");
    store::WriteParam("interaktif_kullanici", "gelen");
    store::WriteParam("interaktif_sifre", "Eski-Etkileşim-Parola");
    mdlGenel::ResetState();

    store::ShowWithAccountCheck("frmSender");
    EXPECT_TRUE(shown("frmSender"));
    sql("UPDATE tbl_ayarlar SET flg_gw = '1'");
    store::ShowWithAccountCheck("frmSender");
    EXPECT_EQ(mdlGenel::AccountPassword, "Eski-İntranet-Parola");
    EXPECT_EQ(store::InteractivePassword(), "Eski-Etkileşim-Parola");

    EXPECT_EQ(setting("parola"), "");
    EXPECT_EQ(setting("parola_i"), "");
    EXPECT_EQ(store::ReadParam("interaktif_sifre"), "");
    std::string password;
    ASSERT_EQ(store::LookupSecret({"Tavrilo", "demo", "1234"}, password).status, store::SecretStatus::Ok);
    EXPECT_EQ(password, accounttest::kDemoPassword);
    ASSERT_EQ(store::LookupSecret({"Nettaro", "ic", ""}, password).status, store::SecretStatus::Ok);
    EXPECT_EQ(password, "Eski-İntranet-Parola");
    mdlGenel::ResetState();
    EXPECT_FALSE(onDisk(accounttest::kDemoPassword));
    EXPECT_FALSE(onDisk("Eski-İntranet-Parola"));
    EXPECT_FALSE(onDisk("Eski-Etkileşim-Parola"));
}

TEST_F(SecretKeyringTest, ClearTextPasswordOfAnAccountNotStoredIsOnlyWiped) {
    sql("UPDATE tbl_ayarlar SET kullanici_adi = 'demo', parola = 'Eski-Kaydedilmemis', ckey = '1234', "
        "flg_kaydet = '0'");
    mdlGenel::ResetState();
    store::ShowWithAccountCheck("frmSender");
    EXPECT_EQ(m_loginTargets, std::vector<std::string>{"frmSender"});
    EXPECT_FALSE(centerAsked());
    EXPECT_EQ(setting("parola"), "");
    std::string password;
    EXPECT_EQ(store::LookupSecret({"Tavrilo", "demo", "1234"}, password).status,
              store::SecretStatus::NotFound);
    mdlGenel::ResetState();
    EXPECT_FALSE(onDisk("Eski-Kaydedilmemis"));
}

// --- a locked keyring (its own process: nothing unlocks it again without a prompt)

class LockedKeyringTest : public SecretKeyringTest {
public:
    // The keyring of this process is fresh; a test before may have left it locked, which clearing it
    // would have to prompt for. The keyring's prompter is a silent stand-in that counts the prompts asked
    // for: none may be.
    void SetUp() override {
        if (!accounttest::privateKeyring()) {
            GTEST_SKIP() << "needs the private keyring of run-with-keyring.sh";
        }
        prepare(false);
        m_prompter = std::make_unique<SilentBusName>("org.gnome.keyring.SystemPrompter");
    }
    void TearDown() override {
        EXPECT_EQ(m_prompter ? m_prompter->calls() : 0, 0) << "a prompt was asked for";
        SecretKeyringTest::TearDown();
    }

    // Locks every collection of the private keyring, as a screen lock would.
    static void lockKeyring() {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
        ASSERT_NE(service, nullptr) << (error != nullptr ? error->message : "");
        GList* collections = secret_service_get_collections(service);
        secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
        g_list_free_full(collections, g_object_unref);
        g_object_unref(service);
        ASSERT_EQ(error, nullptr) << error->message;
    }

    std::unique_ptr<SilentBusName> m_prompter;
};

TEST_F(LockedKeyringTest, FailsClosedAndSaysSoOnce) {
    store::SaveAccount("demo", accounttest::kDemoPassword, "1234", "1", "Tavrilo", "");
    newRun();
    lockKeyring();

    std::string password;
    EXPECT_EQ(store::LookupSecret({"Tavrilo", "demo", "1234"}, password).status,
              store::SecretStatus::Unavailable);

    // The stored password cannot be read: the login dialog opens and asks for it; nothing is told yet.
    store::ShowWithAccountCheck("frmSender");
    EXPECT_TRUE(shown("frmGiris"));
    EXPECT_FALSE(shown("frmSender"));
    EXPECT_TRUE(m_boxes.empty());

    // The login stores the account: kept for this run and told once; the form opens, no second notice.
    const std::string typed = "Oturum-Parolasi-3k";
    store::SaveAccount("demo", typed, "1234", "1", "Tavrilo", "");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, store::kSecretServiceUnavailableMessage);
    EXPECT_EQ(m_boxes[0].title, "Tavrilo");
    forms::Unload("frmGiris");
    store::ShowWithAccountCheck("frmSender");
    store::SaveAccount("demo", typed, "1234", "1", "Tavrilo", "");
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_center->lastRequest().find("<PassWord>" + typed + "</PassWord>"), std::string::npos);
    mdlGenel::ResetState();
    EXPECT_FALSE(onDisk(typed));

    // A new run has no password for the stored user.
    store::ResetSecretSession();
    m_loginTargets.clear();
    store::ShowWithAccountCheck("frmRapor");
    EXPECT_EQ(m_loginTargets, std::vector<std::string>{"frmRapor"});
}

// Storing into a locked keyring is refused at once, from the keyring's state: no unlock prompt, no wait
// for the time-out.
TEST_F(LockedKeyringTest, StoringIntoLockedKeyringIsUnavailable) {
    lockKeyring();
    const store::SecretResult stored = store::StoreSecret({"Tavrilo", "ali", "1"}, "x");
    EXPECT_EQ(stored.status, store::SecretStatus::Unavailable);
    EXPECT_EQ(stored.error, "the keyring is locked");
}

// Logging in with "save my details" while the keyring is locked: the password stays out of the database,
// the account works for this run, and the user is told once.
TEST_F(LockedKeyringTest, SavingTheLoginFailsClosed) {
    lockKeyring();
    const std::string typed = accounttest::kDemoPassword;
    store::SaveAccount("demo", typed, "1234", "1", "Tavrilo", "");
    EXPECT_TRUE(store::SecretServiceFailed());
    EXPECT_EQ(setting("kullanici_adi"), "demo");
    EXPECT_EQ(setting("parola"), "");

    store::ShowWithAccountCheck("frmSender");
    store::ShowWithAccountCheck("frmRapor");
    EXPECT_TRUE(shown("frmSender"));
    EXPECT_TRUE(shown("frmRapor"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, store::kSecretServiceUnavailableMessage);
    EXPECT_NE(m_center->lastRequest().find("<PassWord>" + typed + "</PassWord>"), std::string::npos);
    mdlGenel::ResetState();
    EXPECT_FALSE(onDisk(typed));
}

// --- no Secret Service at all (its own process, with a session bus address that leads nowhere)

class NoSecretServiceTest : public AccountFixture {
public:
    void SetUp() override {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (bus == nullptr || std::string(bus).find("nowhere") == std::string::npos) {
            GTEST_SKIP() << "runs with DBUS_SESSION_BUS_ADDRESS pointing nowhere";
        }
        prepare(false);
    }
};

TEST_F(NoSecretServiceTest, CallsReportUnavailable) {
    std::string password;
    const auto lookup = store::LookupSecret({"Tavrilo", "ali", "1"}, password);
    EXPECT_EQ(lookup.status, store::SecretStatus::Unavailable);
    EXPECT_FALSE(lookup.error.empty());
    EXPECT_EQ(store::StoreSecret({"Tavrilo", "ali", "1"}, "x").status, store::SecretStatus::Unavailable);
    EXPECT_EQ(store::ClearSecrets("Tavrilo").status, store::SecretStatus::Unavailable);
}

TEST_F(NoSecretServiceTest, AccountKeptForThisRunOnly) {
    const std::string secret = "Yalniz-Bu-Oturum-4w";
    store::SaveAccount("demo", accounttest::kDemoPassword, "1234", "1", "Tavrilo", "");
    store::SaveInteractiveAccount("gelen", secret);
    EXPECT_EQ(setting("kullanici_adi"), "demo");
    EXPECT_EQ(setting("parola"), "");
    EXPECT_EQ(setting("flg_kaydet"), "1");

    // The notice waits for the first command, then comes once.
    EXPECT_TRUE(m_boxes.empty());
    store::ShowWithAccountCheck("frmSender");
    EXPECT_TRUE(shown("frmSender"));
    store::ShowWithAccountCheck("frmRapor");
    EXPECT_TRUE(shown("frmRapor"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, store::kSecretServiceUnavailableMessage);
    EXPECT_EQ(m_boxes[0].style, vbExclamation);
    EXPECT_EQ(store::InteractivePassword(), secret);

    mdlGenel::ResetState();
    EXPECT_FALSE(onDisk(accounttest::kDemoPassword));
    EXPECT_FALSE(onDisk(secret));

    // The next run knows the user but not the password.
    store::ResetSecretSession();
    store::ShowWithAccountCheck("frmAyarlar");
    EXPECT_EQ(m_loginTargets, std::vector<std::string>{"frmAyarlar"});
    EXPECT_EQ(mdlGenel::AccountUser, "demo");
    EXPECT_EQ(mdlGenel::AccountPassword, "");
}

} // namespace

class SilentSecretServiceTest : public AccountFixture {
public:
    void SetUp() override {
        const char* flag = std::getenv("TAVRILO_TEST_SILENT_SERVICE");
        if (flag == nullptr || std::string(flag) != "1") {
            GTEST_SKIP() << "runs on a private session bus, with TAVRILO_TEST_SILENT_SERVICE=1";
        }
        prepare(false);
        store::SetSecretServiceTimeout(std::chrono::milliseconds(500));
    }
    void TearDown() override {
        store::SetSecretServiceTimeout(std::chrono::milliseconds(5000));
        AccountFixture::TearDown();
    }

    SilentBusName m_service{"org.freedesktop.secrets"};
};

TEST_F(SilentSecretServiceTest, UnansweredCallsAreGivenUp) {
    std::string password = "unchanged";
    const std::vector<std::pair<const char*, std::function<store::SecretResult()>>> calls = {
        {"store",
         [] {
             return store::StoreSecret({"Tavrilo", "demo", "1234"}, "x");
         }},
        {"lookup",
         [&] {
             return store::LookupSecret({"Tavrilo", "demo", "1234"}, password);
         }},
        {"clear", [] { return store::ClearSecrets("Tavrilo"); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const int before = m_service.calls();
        const store::SecretResult result = call();
        EXPECT_EQ(result.status, store::SecretStatus::Unavailable);
        EXPECT_EQ(result.error, "the Secret Service did not answer in time");
        EXPECT_GT(m_service.calls(), before);
    }
    EXPECT_EQ(password, "unchanged");
}

// The password cannot be read in time: the command still ends, in the login dialog, which asks for it (the
// dialog tells about the service itself once the login is done).
TEST_F(SilentSecretServiceTest, CommandStillEndsInTheLogin) {
    sql("UPDATE tbl_ayarlar SET kullanici_adi = 'demo', ckey = '1234', flg_kaydet = '1'");
    store::ShowWithAccountCheck("frmSender");
    EXPECT_EQ(m_loginTargets, std::vector<std::string>{"frmSender"});
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(centerAsked());

    // A caller that tells in its own words holds the store layer's notice back, and is told to tell once.
    {
        const store::QuietSecretNotice quiet;
        store::SaveAccount("demo", accounttest::kDemoPassword, "1234", "1", "Tavrilo", "");
    }
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(store::TakeSecretNotice());
    EXPECT_FALSE(store::TakeSecretNotice());
    store::SaveAccount("demo", accounttest::kDemoPassword, "1234", "1", "Tavrilo", "");
    EXPECT_TRUE(m_boxes.empty());
}
