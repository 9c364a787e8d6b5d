/*
 * Declares the About window, a fixed-size widget showing the product title and the account in use.
 * Its single public method, ZOZXpButton1_Click, closes it and is shared by the close button and
 * the form's keys.
 */
#pragma once

// The About form: the product, its version and the account in use.

#include <QWidget>

class QFrame;
class QLabel;
class ZOZXpButton;

namespace dialogs {

inline constexpr const char* kAboutFormName = "frmHakkinda";
inline constexpr const char* kAboutCaption = "Tavrilo Hakkında";
inline constexpr const char* kProductAndVersion = "Tavrilo 1.1";

class frmHakkinda final : public QWidget {
    Q_OBJECT
public:
    explicit frmHakkinda(QWidget* parent = nullptr);
    frmHakkinda(const frmHakkinda&) = delete;
    frmHakkinda& operator=(const frmHakkinda&) = delete;

    void ZOZXpButton1_Click();

private:
    void Form_Load();

    QFrame* m_frame1;
    QLabel* m_image1;
    QLabel* m_label1;
    QLabel* m_lblKullaniciAdi;
    QLabel* m_lblKullanici;
    QLabel* m_lblBayiKodu;
    QLabel* m_lblBayi;
    ZOZXpButton* m_zozXpButton1;
};

} // namespace dialogs
