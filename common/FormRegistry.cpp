#include "common/FormRegistry.h"

#include "common/Turkish.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <stdexcept>

namespace forms {

namespace {

struct Registry {
    std::map<std::string, FormFactory> factories;
    std::map<std::string, QPointer<QWidget>> loaded;
    // Unloaded forms whose deletion waits for the event loop.
    std::vector<QPointer<QWidget>> unloaded;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// A form the user closed is on its way out: Qt clears WA_DeleteOnClose when it schedules the deletion of
// a window that accepted its close, so such a form counts as unloaded from that moment.
bool isLive(const QPointer<QWidget>& form) {
    return form && form->testAttribute(Qt::WA_DeleteOnClose);
}

} // namespace

void RegisterForm(const std::string& name, FormFactory factory) {
    registry().factories[name] = std::move(factory);
}

void UnregisterForm(const std::string& name) {
    registry().factories.erase(name);
}

bool IsRegistered(const std::string& name) {
    return registry().factories.count(name) != 0;
}

QWidget* Find(const std::string& name) {
    auto& loaded = registry().loaded;
    const auto it = loaded.find(name);
    if (it == loaded.end()) {
        return nullptr;
    }
    if (!isLive(it->second)) {
        if (it->second) {
            registry().unloaded.push_back(it->second);
        }
        loaded.erase(it);
        return nullptr;
    }
    return it->second.data();
}

bool IsLoaded(const std::string& name) {
    return Find(name) != nullptr;
}

QWidget* Load(const std::string& name) {
    if (QWidget* form = Find(name)) {
        return form;
    }
    const auto factory = registry().factories.find(name);
    if (factory == registry().factories.end() || !factory->second) {
        throw std::runtime_error("Form not registered: " + name);
    }
    // Every form speaks Turkish, Qt's own parts of it included.
    mdlGenel::SpeakTurkish();
    std::unique_ptr<QWidget> made = factory->second();
    if (!made) {
        throw std::runtime_error("Form could not be made: " + name);
    }
    // A factory may have loaded the form itself; the first one made stays the only one.
    if (QWidget* form = Find(name)) {
        return form;
    }
    QWidget* form = made.release();
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (form->objectName().isEmpty()) {
        form->setObjectName(QString::fromStdString(name));
    }
    registry().loaded[name] = form;
    return form;
}

QWidget* Show(const std::string& name) {
    QWidget* form = Load(name);
    if (form->isMinimized()) {
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    }
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

void Unload(const std::string& name) {
    QWidget* form = Find(name);
    if (form == nullptr) {
        return;
    }
    // Forgotten first, so that a form unloading itself from its close handler finds nothing to do.
    QPointer<QWidget> guard = form;
    registry().loaded.erase(name);
    const bool closed = form->close();
    if (!guard) {
        return;
    }
    if (closed) {
        registry().unloaded.push_back(guard);
    } else if (registry().loaded.count(name) == 0) {
        registry().loaded[name] = guard;
    }
}

std::vector<std::string> LoadedForms() {
    std::vector<std::string> names;
    for (const auto& [name, form] : registry().loaded) {
        if (isLive(form)) {
            names.push_back(name);
        }
    }
    return names;
}

void DestroyUnloadedForms() {
    auto& reg = registry();
    for (auto it = reg.loaded.begin(); it != reg.loaded.end();) {
        if (!isLive(it->second)) {
            reg.unloaded.push_back(it->second);
            it = reg.loaded.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<QPointer<QWidget>> pending;
    pending.swap(reg.unloaded);
    for (const QPointer<QWidget>& form : pending) {
        delete form.data();
    }
}

} // namespace forms
