/*
 * Serves test requests on a local socket: each line is one JSON object, and each gets one compact
 * JSON line in reply. handle dispatches on the "cmd" field. Some commands only read the bridge or
 * its widgets (status, text, rows, box); the others act on them. Clicks, button presses, item
 * commands and message-box answers are queued on a zero timer, so they run on the event loop after
 * the answer has been written. Widgets are found by the object name of a visible widget,
 * optionally narrowed to a named child.
 */
#include "tbhost/TestControl.h"

#include "tbhost/Bridge.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>

namespace tbhost {

namespace {

// Searches every widget, not only windows, and returns the first visible one with that object
// name; hidden widgets of the same name are passed over, and no match gives null.
QWidget* findForm(const QString& name) {
    const auto all = QApplication::allWidgets();
    for (QWidget* widget : all) {
        if (widget->objectName() == name && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// A missing or empty "child" means the form itself; a child the form lacks gives null, reported as
// "no such widget".
QWidget* findChildWidget(const QJsonObject& request) {
    QWidget* form = findForm(request.value(QStringLiteral("form")).toString());
    if (form == nullptr) {
        return nullptr;
    }
    const QString child = request.value(QStringLiteral("child")).toString();
    return child.isEmpty() ? form : form->findChild<QWidget*>(child);
}

// Kinds are tried from specific to generic; a widget of none of them falls back to its "text"
// property if it has one, else its window title.
QString textOf(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        return line->text();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        return plain->toPlainText();
    }
    if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        return rich->toPlainText();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const QVariant text = widget->property("text"); text.isValid()) {
        return text.toString();
    }
    return widget->windowTitle();
}

// Reads one level of the model only, one array of cell strings per row; rows under a tree item are
// not visited.
QJsonArray rowsOf(QAbstractItemModel* model, const QModelIndex& parent = {}) {
    QJsonArray rows;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QJsonArray cells;
        for (int column = 0; column < model->columnCount(parent); ++column) {
            cells.append(model->data(model->index(row, column, parent)).toString());
        }
        rows.append(cells);
    }
    return rows;
}

// The first visible message box among the top-level widgets, or null when none is open.
QMessageBox* openBox() {
    const auto all = QApplication::topLevelWidgets();
    for (QWidget* widget : all) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

} // namespace

// A leftover socket at the path is removed first so that listen can take it; UserAccessOption
// limits the socket to the current user. A failed listen leaves listening() false.
TestControl::TestControl(Bridge& bridge, const QString& path)
    : m_bridge(bridge), m_server(new QLocalServer(this)) {
    QLocalServer::removeServer(path);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(path);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One newConnection signal may stand for several connections, so all pending ones are
        // taken; each socket deletes itself once disconnected.
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool TestControl::listening() const {
    return m_server->isListening();
}

void TestControl::onReadable(QLocalSocket* socket) {
    // Only whole lines are handled; a partial line stays buffered until more data arrives.
    while (socket->canReadLine()) {
        const QByteArray answer = handle(socket->readLine().trimmed());
        socket->write(answer + '\n');
        socket->flush();
    }
}

QByteArray TestControl::handle(const QByteArray& line) {
    // A line that is not a JSON object gives an empty object, whose empty cmd ends as "unknown
    // command".
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    const QString cmd = request.value(QStringLiteral("cmd")).toString();
    // fail turns the answer to ok:false with a reason; fields inserted before or after stay in it.
    QJsonObject answer{{QStringLiteral("ok"), true}};
    const auto fail = [&answer](const QString& why) {
        answer.insert(QStringLiteral("ok"), false);
        answer.insert(QStringLiteral("error"), why);
    };
    if (cmd == QStringLiteral("status")) {
        answer.insert(QStringLiteral("connected"), m_bridge.connected());
        answer.insert(QStringLiteral("menu"), m_bridge.commandBars().view());
        QJsonArray reports;
        for (const std::string& text : m_bridge.reports()) {
            reports.append(QString::fromStdString(text));
        }
        answer.insert(QStringLiteral("reports"), reports);
        QJsonArray forms;
        // "forms" lists the object names of the visible top-level windows, which are the names
        // findForm can match.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible()) {
                forms.append(widget->objectName());
            }
        }
        answer.insert(QStringLiteral("forms"), forms);
    } else if (cmd == QStringLiteral("click")) {
        const std::string caption = request.value(QStringLiteral("caption")).toString().toStdString();
        // The caption is copied into the queued call; the answer goes out first, so ok here means
        // only that the click was queued.
        QTimer::singleShot(0, this, [this, caption] { m_bridge.commandBars().clickCaption(caption); });
    } else if (cmd == QStringLiteral("set") || cmd == QStringLiteral("text") ||
               cmd == QStringLiteral("press") || cmd == QStringLiteral("rows")) {
        QWidget* widget = findChildWidget(request);
        if (widget == nullptr) {
            fail(QStringLiteral("no such widget"));
        } else if (cmd == QStringLiteral("text")) {
            answer.insert(QStringLiteral("text"), textOf(widget));
            answer.insert(QStringLiteral("enabled"), widget->isEnabled());
        } else if (cmd == QStringLiteral("set")) {
            const QString text = request.value(QStringLiteral("text")).toString();
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                edit->setText(text);
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
                plain->setPlainText(text);
            } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
                rich->setPlainText(text);
            } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                // The text must match an entry exactly; activated is emitted by hand because
                // setCurrentIndex alone does not emit it, so code connected to activated runs as
                // it would for a user's choice.
                const int index = combo->findText(text);
                if (index < 0) {
                    fail(QStringLiteral("no such entry"));
                } else {
                    combo->setCurrentIndex(index);
                    emit combo->activated(index);
                }
            } else {
                // An input of the add-in's own kind: typed into, key by key, as a user would.
                widget->setFocus();
                for (const QChar c : text) {
                    // Printable ASCII keys are numbered by their upper-case code.
                    const int key = c.unicode() < 0x80 ? c.toUpper().unicode() : 0;
                    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
                    // Press and release go straight to the widget through sendEvent, so its key
                    // handlers have run before the answer is written.
                    QCoreApplication::sendEvent(widget, &press);
                    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(widget, &release);
                }
            }
        } else if (cmd == QStringLiteral("press")) {
            // A disabled button is refused at once. The queued click holds a QPointer and uses the
            // button as the timer's context, so a button deleted in the meantime is not clicked.
            auto* button = qobject_cast<QAbstractButton*>(widget);
            if (button == nullptr || !button->isEnabled()) {
                fail(QStringLiteral("not an enabled button"));
            } else {
                QTimer::singleShot(0, button, [button = QPointer<QAbstractButton>(button)] {
                    if (button) {
                        button->click();
                    }
                });
            }
        } else {
            auto* view = qobject_cast<QAbstractItemView*>(widget);
            if (view == nullptr || view->model() == nullptr) {
                fail(QStringLiteral("not a list"));
            } else {
                // "count" is the number of top-level rows; with countOnly the rows themselves are
                // left out, which keeps the answer short for long lists.
                answer.insert(QStringLiteral("count"), view->model()->rowCount());
                if (!request.value(QStringLiteral("countOnly")).toBool()) {
                    answer.insert(QStringLiteral("rows"), rowsOf(view->model()));
                }
            }
        }
    } else if (cmd == QStringLiteral("itemCommand")) {
        const int messageId = request.value(QStringLiteral("messageId")).toInt();
        const std::string subject = request.value(QStringLiteral("subject")).toString().toStdString();
        // The command runs after the answer, with 0 as its first argument; its outcome is not part
        // of the answer.
        QTimer::singleShot(0, this,
                           [this, messageId, subject] { m_bridge.runItemCommand(0, messageId, subject); });
    } else if (cmd == QStringLiteral("extension")) {
        // One call to the extension as the bridge makes them, answered as the extension answered.
        QJsonObject args = request.value(QStringLiteral("args")).toObject();
        try {
            // Unlike the queued actions, this call runs inside handle and keeps the user-interface
            // thread waiting until the extension answers or the call's time runs out; "ms" is the
            // measured duration in whole milliseconds.
            const auto started = std::chrono::steady_clock::now();
            const QJsonValue result =
                m_bridge.link().call(request.value(QStringLiteral("op")).toString(), args);
            answer.insert(QStringLiteral("ms"),
                          static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - started)
                                                  .count()));
            answer.insert(QStringLiteral("result"), result);
        } catch (const std::exception& failure) {
            fail(QString::fromStdString(failure.what()));
        }
    } else if (cmd == QStringLiteral("box")) {
        if (QMessageBox* box = openBox()) {
            answer.insert(QStringLiteral("text"), box->text());
            answer.insert(QStringLiteral("title"), box->windowTitle());
        } else {
            // With no box open, the answer is still ok, with "text" set to null.
            answer.insert(QStringLiteral("text"), QJsonValue());
        }
    } else if (cmd == QStringLiteral("answer")) {
        QMessageBox* box = openBox();
        const QString wanted = request.value(QStringLiteral("button")).toString();
        QAbstractButton* chosen = nullptr;
        if (box != nullptr) {
            // The first button whose standard role matches the wanted name is chosen, and an empty
            // name takes the first button; any other name, or no open box, fails.
            for (QAbstractButton* button : box->buttons()) {
                const auto role = box->standardButton(button);
                if ((wanted == QStringLiteral("Yes") && role == QMessageBox::Yes) ||
                    (wanted == QStringLiteral("No") && role == QMessageBox::No) ||
                    (wanted == QStringLiteral("OK") && role == QMessageBox::Ok) || wanted.isEmpty()) {
                    chosen = button;
                    break;
                }
            }
        }
        if (chosen == nullptr) {
            fail(QStringLiteral("no such message box button"));
        } else {
            // The box's text is read before the queued click, since that click may close the box.
            answer.insert(QStringLiteral("text"), box->text());
            QTimer::singleShot(0, chosen, [chosen = QPointer<QAbstractButton>(chosen)] {
                if (chosen) {
                    chosen->click();
                }
            });
        }
    } else {
        fail(QStringLiteral("unknown command"));
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

} // namespace tbhost
