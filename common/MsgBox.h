#pragma once

#include <functional>
#include <string>

// Message-box styles, as the add-in's texts give them: buttons in the low bits, the icon above.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
};

// The button that closed a message box.
enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7
};

// The title a box gets when its caller names none.
inline constexpr const char* kDefaultMsgBoxTitle = "Tavrilo";

// Shows a modal message box and returns the button pressed. Lines in text are joined by CR LF.
int MsgBox(const std::string& text, int style = vbOKOnly, const std::string& title = "");

using MsgBoxFunction = std::function<int(const std::string& text, int style, const std::string& title)>;

// Replaces how every message box is shown (tests answer and record them); returns the one in force
// before. An empty function puts the real box back.
MsgBoxFunction SetMsgBoxFunction(MsgBoxFunction function);
