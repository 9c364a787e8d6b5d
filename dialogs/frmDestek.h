#pragma once

// The Support form: opens the maker's web pages in the desktop's browser, logged in with the current
// account on the internet gateway (through a private page that posts the login form, see WebPages.h), and
// closes itself at once.

#include <QWidget>

class QLabel;

namespace dialogs {

inline constexpr const char* kSupportFormName = "frmDestek";
inline constexpr const char* kSupportCaption = "Tavrilo";
inline constexpr const char* kSupportOpening = " sayfası açılıyor. Lütfen bekleyiniz...";
// Told when no program on this computer opens web pages.
inline constexpr const char* kNoBrowserMessage =
    "Web sayfası açılamadı: bu bilgisayarda web sayfalarını açacak bir program bulunamadı.";

class frmDestek final : public QWidget {
    Q_OBJECT
public:
    explicit frmDestek(QWidget* parent = nullptr);
    frmDestek(const frmDestek&) = delete;
    frmDestek& operator=(const frmDestek&) = delete;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Activate();

    QLabel* m_label1;
    bool m_activated = false;
};

} // namespace dialogs
