#pragma once

// A control channel for tests, off unless TAVRILO_BRIDGE_TEST_CONTROL names a socket path: a test then
// drives the bridge as a user would (clicks a command, types into a form, presses its buttons, answers a
// message box) and reads what it shows, one JSON request a line, one JSON answer a line. Actions that may
// wait (a press that sends) run after their answer is written.

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace tbhost {

class Bridge;

class TestControl final : public QObject {
    Q_OBJECT
public:
    TestControl(Bridge& bridge, const QString& path);
    bool listening() const;

private:
    void onReadable(QLocalSocket* socket);
    QByteArray handle(const QByteArray& line);

    Bridge& m_bridge;
    QLocalServer* m_server;
};

} // namespace tbhost
