#pragma once

// Each form exists once at a time: commands name a form, the registry makes it on first use, brings an
// open one forward and unloads it. Forms are top-level widgets owned here, made by factories registered
// under the form's name.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace forms {

using FormFactory = std::function<std::unique_ptr<QWidget>()>;

// Registers (or replaces) how the form of that name is made. A form already loaded stays as it is.
void RegisterForm(const std::string& name, FormFactory factory);

// Forgets how the form is made; a loaded form of that name stays loaded until unloaded.
void UnregisterForm(const std::string& name);

// Whether a factory is registered under that name.
bool IsRegistered(const std::string& name);

// The loaded form of that name, or nullptr.
QWidget* Find(const std::string& name);

bool IsLoaded(const std::string& name);

// The form of that name, made (hidden) if it is not loaded. A name with no factory is a failure, as is a
// factory that makes nothing.
QWidget* Load(const std::string& name);

// Loads the form if needed, shows it and brings it to the front (a minimised one is restored).
QWidget* Show(const std::string& name);

// Closes the form (its close event is its unload handler) and lets go of it; a form that refuses the
// close stays loaded. Unloading a form that is not loaded does nothing. The widget itself is deleted
// once control is back in the event loop, so a form may unload itself from one of its own handlers.
void Unload(const std::string& name);

// Names of the forms loaded now, in no particular order.
std::vector<std::string> LoadedForms();

// Deletes at once every unloaded form still waiting for the event loop. The plug-in calls it before it
// is unloaded, so that no widget whose code is gone is left behind; never call it from a form's handler.
void DestroyUnloadedForms();

} // namespace forms
