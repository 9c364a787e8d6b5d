/*
 * Checks the named-form registry: a factory is registered per name, and Load makes the form once
 * and hidden, while Show makes or reuses it and brings it back on screen. Unload and a user's
 * close both take the form out of the loaded set at once, but the widget is deleted only later, by
 * DestroyUnloadedForms or by the event loop's deferred deletes. RecordingForm logs made, closed
 * and destroyed into g_events, so each test can assert the exact life of its forms. SetUp
 * registers factories for frmA and frmB, and TearDown unloads, destroys and unregisters them so no
 * form outlives a test.
 */
#include "common/FormRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Qt needs argc and argv to stay valid for as long as the QApplication exists, so all three are
// static. The application is made once, on the first SetUp.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_form_registry";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

// What happened to the forms of one test, in order: "made A", "closed A", "destroyed A".
std::vector<std::string> g_events;

// A form that records its life and may refuse to close or unload itself while closing.
class RecordingForm final : public QWidget {
public:
    explicit RecordingForm(std::string name) : m_name(std::move(name)) {
        g_events.push_back("made " + m_name);
    }
    ~RecordingForm() override { g_events.push_back("destroyed " + m_name); }

    bool refuseClose = false;
    // When set, the form calls Unload on its own name from inside its close handler, which
    // exercises the registry being re-entered during a close it started.
    bool unloadSelfWhileClosing = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        g_events.push_back("closed " + m_name);
        if (unloadSelfWhileClosing) {
            forms::Unload(m_name);
        }
        if (refuseClose) {
            event->ignore();
        } else {
            event->accept();
        }
    }

private:
    std::string m_name;
};

class FormRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        g_events.clear();
        for (const char* name : {"frmA", "frmB"}) {
            forms::RegisterForm(name, [name] { return std::make_unique<RecordingForm>(name); });
        }
    }
    void TearDown() override {
        for (const std::string& name : forms::LoadedForms()) {
            if (auto* form = dynamic_cast<RecordingForm*>(forms::Find(name))) {
                // A form left refusing would stay loaded through Unload, so the flag is cleared
                // before the teardown unloads it.
                form->refuseClose = false;
            }
            forms::Unload(name);
        }
        // Destroying here runs the destructors within the test, so their "destroyed" events do not
        // land in the next test's g_events.
        forms::DestroyUnloadedForms();
        forms::UnregisterForm("frmA");
        forms::UnregisterForm("frmB");
    }

    static RecordingForm* recording(const std::string& name) {
        return dynamic_cast<RecordingForm*>(forms::Find(name));
    }
};

} // namespace

TEST_F(FormRegistryTest, LoadMakesTheFormOnceAndHidden) {
    QWidget* first = forms::Load("frmA");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(forms::Load("frmA"), first);
    EXPECT_EQ(forms::Show("frmA"), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->objectName(), "frmA");
    EXPECT_EQ(g_events, (std::vector<std::string>{"made frmA"}));
}

TEST_F(FormRegistryTest, ShowBringsAMinimisedFormBack) {
    QWidget* form = forms::Show("frmA");
    form->showMinimized();
    ASSERT_TRUE(form->isMinimized());
    EXPECT_EQ(forms::Show("frmA"), form);
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FormRegistryTest, FormsOfDifferentNamesAreDifferentForms) {
    QWidget* a = forms::Load("frmA");
    QWidget* b = forms::Load("frmB");
    EXPECT_NE(a, b);
    auto loaded = forms::LoadedForms();
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"frmA", "frmB"}));
}

TEST_F(FormRegistryTest, UnloadClosesTheFormAndTheNextLoadMakesAFreshOne) {
    QPointer<QWidget> first = forms::Show("frmA");
    forms::Unload("frmA");
    EXPECT_FALSE(forms::IsLoaded("frmA"));
    // Deletion is deferred, so right after Unload the old form may still exist. It is only
    // required to be gone or hidden.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    QWidget* second = forms::Load("frmA");
    EXPECT_NE(second, nullptr);
    forms::DestroyUnloadedForms();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(forms::Find("frmA"), second);
    // The events show one close, a fresh make, then the destruction of the first form only. The
    // second form is still loaded.
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"made frmA", "closed frmA", "made frmA", "destroyed frmA"}));
}

TEST_F(FormRegistryTest, UnloadingAFormNeverLoadedOrUnloadedTwiceDoesNothing) {
    forms::Unload("frmA");
    // An unregistered name is ignored on Unload, unlike Load, which throws for it.
    forms::Unload("frmNeverRegistered");
    forms::Load("frmB");
    forms::Unload("frmB");
    forms::Unload("frmB");
    forms::DestroyUnloadedForms();
    forms::DestroyUnloadedForms();
    EXPECT_EQ(g_events, (std::vector<std::string>{"made frmB", "closed frmB", "destroyed frmB"}));
    EXPECT_TRUE(forms::LoadedForms().empty());
}

TEST_F(FormRegistryTest, AFormRefusingToCloseStaysLoaded) {
    QWidget* form = forms::Show("frmA");
    recording("frmA")->refuseClose = true;
    forms::Unload("frmA");
    // A refused close keeps the same form registered and on screen.
    EXPECT_EQ(forms::Find("frmA"), form);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FormRegistryTest, AFormMayUnloadItselfFromItsOwnCloseHandler) {
    QPointer<QWidget> form = forms::Show("frmA");
    recording("frmA")->unloadSelfWhileClosing = true;
    form->close();
    EXPECT_FALSE(forms::IsLoaded("frmA"));
    forms::DestroyUnloadedForms();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(g_events, (std::vector<std::string>{"made frmA", "closed frmA", "destroyed frmA"}));
}

TEST_F(FormRegistryTest, AFormTheUserClosedIsGoneAndShowMakesANewOne) {
    QPointer<QWidget> first = forms::Show("frmA");
    first->close();
    EXPECT_FALSE(forms::IsLoaded("frmA"));
    QWidget* second = forms::Show("frmA");
    EXPECT_NE(second, first.data());
    // The posted deferred deletes are processed here, which is where the form the user closed is
    // deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(forms::Find("frmA"), second);
}

TEST_F(FormRegistryTest, AFormIsDeletedOnceBackInTheEventLoop) {
    QPointer<QWidget> form = forms::Show("frmA");
    forms::Unload("frmA");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    forms::DestroyUnloadedForms();
    EXPECT_EQ(g_events, (std::vector<std::string>{"made frmA", "closed frmA", "destroyed frmA"}));
}

TEST_F(FormRegistryTest, LoadingANameWithoutAFactoryFails) {
    EXPECT_THROW(forms::Load("frmUnknown"), std::runtime_error);
    EXPECT_THROW(forms::Show("frmUnknown"), std::runtime_error);
    EXPECT_FALSE(forms::IsLoaded("frmUnknown"));
    // A factory that returns an empty pointer is treated like a missing factory.
    forms::RegisterForm("frmEmpty", [] { return std::unique_ptr<QWidget>(); });
    EXPECT_THROW(forms::Load("frmEmpty"), std::runtime_error);
    forms::UnregisterForm("frmEmpty");
}

TEST_F(FormRegistryTest, ReplacingAFactoryKeepsTheLoadedFormUntilUnloaded) {
    QWidget* old = forms::Load("frmA");
    // Replacing the factory leaves the loaded form in place. Only the load after Unload uses the
    // new factory, which is why the last event is "made frmA2".
    forms::RegisterForm("frmA", [] { return std::make_unique<RecordingForm>("frmA2"); });
    EXPECT_EQ(forms::Load("frmA"), old);
    forms::Unload("frmA");
    forms::Load("frmA");
    EXPECT_EQ(g_events.back(), "made frmA2");
}
