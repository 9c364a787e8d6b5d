#pragma once

// The add-in's connection object: the host creates it, connects it, and drives it through its events.
// It builds the product menu and the "SMS Toolbar", finds or makes the SMS folders, loads the polling
// form once the host is up, and takes everything down again on release.

#include "addin/WithEvents.h"
#include "hostapi/HostApi.h"

#include <array>
#include <memory>
#include <string>

namespace addin {

// The add-in's forms, in the order every release unloads them.
inline constexpr std::array<const char*, 9> kFormUnloadOrder = {
    "frmAyarlar", "frmBekle",  "frmDestek",         "frmGiris",  "frmHakkinda",
    "frmRapor",   "frmSender", "frmSMSGelenKutusu", "frmTelDef",
};

// The hidden form that polls for incoming SMS, loaded when the host's start-up is complete.
inline constexpr const char* kPollingForm = "frmSMSGelenKutusu";

inline constexpr const char* kToolbarName = "SMS Toolbar";
inline constexpr const char* kMenuBarName = "Menu Bar";
inline constexpr const char* kFileMenuName = "File";
inline constexpr const char* kSmsInboxName = "SMS Inbox";
inline constexpr const char* kSmsOutboxName = "SMS Outbox";
// The host's menu of actions on the selected item, where the answer to an incoming SMS goes.
inline constexpr const char* kActionsMenuName = "Actions";
inline constexpr const char* kReplyCaption = "SMS ile yanıtla";
inline constexpr const char* kReplyTag = "SMSYanitla";

inline constexpr const char* kStartupFailureMessage =
    "Tavrilo bir hatayla karşılaştı. Şimdi program varsayılan menü ayarları yüklenecek.";
inline constexpr const char* kStartupFailureTitle = "Tavrilo";

class Client final : public host::AddInConnection {
public:
    Client() = default;
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // host::AddInConnection
    void OnConnection(const std::shared_ptr<host::Application>& Application, int ConnectMode,
                      host::AddInInstance& AddInInst, const host::CustomArray& custom) override;
    void OnDisconnection(int RemoveMode, const host::CustomArray& custom) override;
    void OnAddInsUpdate(const host::CustomArray& custom) override;
    void OnStartupComplete(const host::CustomArray& custom) override;
    void OnBeginShutdown(const host::CustomArray& custom) override;

    // Host events.
    void moActiveExplorer_Close();
    void moOL_OptionsPagesAdd(host::PropertyPages& Pages);

    // The SMS folders: the first subfolder of the default folder with exactly that name, made if none.
    // A failure propagates and leaves the folder reference as it was.
    void CreateSMSInbox();
    void CreateSMSOutbox();

    // The File-menu entry and the product menu; then the "SMS Toolbar". Failures propagate.
    void AddKorvanMenu();
    void AddKorvanButtonBar();
    // "SMS ile yanıtla" in the host's Actions menu (a host without one has no such command).
    void AddReplyCommand();

    // The commands behind the buttons; the host passes the clicked control, which they do not use.
    void oButton1_Click();
    void oButton2_Click();
    void oButton3_Click();
    void oButton4_Click();
    void oButton5_Click();
    void oButton6_Click();
    void oButton7_Click();
    void oButton8_Click();
    void oButton9_Click();
    void oButton10_Click();
    void oButton11_Click();
    // Answers the selected incoming SMS: the send form with its sender's number.
    void oButtonReply_Click();

private:
    using ButtonMember = WithEvents<host::CommandBarControl> Client::*;
    using ClickHandler = void (Client::*)();
    struct MenuButton;
    struct ToolbarButton;
    static const MenuButton kFileMenuButton;
    static const MenuButton kProductMenuButtons[6];
    static const ToolbarButton kToolbarButtons[5];

    void InitAddin(const std::shared_ptr<host::Application>& app);
    void ReleaseAddin();
    // Buttons, host objects and forms: what shutdown releases before the host disconnects.
    void ReleaseObjectsAndForms();
    std::shared_ptr<host::CommandBarControl> AddMenuPopup(const std::string& barName,
                                                          const std::string& caption, const std::string& tag,
                                                          const std::string& position);
    void CreateSMSFolder(int parentKind, const char* name, std::shared_ptr<host::Folder>& reference);
    // Holds the button in the member and routes its Click events to the handler.
    void hold(WithEvents<host::CommandBarControl>& member, std::shared_ptr<host::CommandBarControl> button,
              ClickHandler handler);

    WithEvents<host::Application> moOL;
    std::shared_ptr<host::Namespace> moNS;
    WithEvents<host::Explorer> moActiveExplorer;
    WithEvents<host::CommandBarControl> oButton1;
    WithEvents<host::CommandBarControl> oButton2;
    WithEvents<host::CommandBarControl> oButton3;
    WithEvents<host::CommandBarControl> oButton4;
    WithEvents<host::CommandBarControl> oButton5;
    WithEvents<host::CommandBarControl> oButton6;
    WithEvents<host::CommandBarControl> oButton7;
    WithEvents<host::CommandBarControl> oButton8;
    WithEvents<host::CommandBarControl> oButton9;
    WithEvents<host::CommandBarControl> oButton10;
    WithEvents<host::CommandBarControl> oButton11;
    WithEvents<host::CommandBarControl> oButtonReply;
};

} // namespace addin
