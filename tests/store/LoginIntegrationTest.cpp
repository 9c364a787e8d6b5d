// The account check with the real login dialog: a stored account the message center refuses leads to the
// dialog, a successful login there shows the requested form, and the account it stored works next time.

#include "AccountFixture.h"

#include "dialogs/DialogForms.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using accounttest::AccountFixture;

namespace {

class LoginIntegrationTest : public AccountFixture {
public:
    void SetUp() override {
        if (!accounttest::privateKeyring()) {
            GTEST_SKIP() << "needs the private keyring of run-with-keyring.sh";
        }
        prepare(true);
        // The real dialogs, and their connection to the account check, in place of the fakes.
        dialogs::RegisterDialogForms();
    }

    template <typename T> T* control(const char* name) {
        QWidget* dialog = forms::Find(store::kLoginFormName);
        return dialog != nullptr ? dialog->findChild<T*>(name) : nullptr;
    }
};

TEST_F(LoginIntegrationTest, RefusedAccountLeadsThroughLoginToTheForm) {
    store::SaveAccount("demo", "eskimis-parola", "1234", "1", "Tavrilo", "");
    store::ShowWithAccountCheck("frmSender");
    ASSERT_TRUE(shown("frmGiris"));
    EXPECT_FALSE(shown("frmSender"));

    control<QLineEdit>("txtUserName")->setText("demo");
    control<QLineEdit>("txtPassWord")->setText(accounttest::kDemoPassword);
    control<QLineEdit>("txtClientKodu")->setText("1234");
    control<QCheckBox>("chkKaydet")->setChecked(true);
    control<QPushButton>("btnOturumAc")->click();

    EXPECT_TRUE(shown("frmSender"));
    EXPECT_FALSE(forms::IsLoaded("frmGiris"));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(setting("parola"), "");

    // A new run: the stored account passes the check without the dialog.
    forms::Unload("frmSender");
    mdlGenel::ResetState();
    store::ResetSecretSession();
    store::ShowWithAccountCheck("frmSender");
    EXPECT_TRUE(shown("frmSender"));
    EXPECT_FALSE(forms::IsLoaded("frmGiris"));
    mdlGenel::ResetState();
    EXPECT_FALSE(onDisk(accounttest::kDemoPassword));
}

} // namespace
