// Every form of the add-in as a new user meets it: each caption fits the rectangle it is drawn in with the
// font of this desktop, each control a user works with has a name a screen reader can read, and Escape (or
// Return) does what the form's buttons say. With TAVRILO_FORM_SHOTS set to a folder, each form (each tab
// of a form with tabs) is also saved there as a picture, to be looked at under a real display.

#include "dialogs/DialogTestSupport.h"

#include "common/FormRegistry.h"
#include "common/Turkish.h"
#include "dialogs/ControlNames.h"
#include "dialogs/FormPlacement.h"
#include "dialogs/SettingsLogic.h"
#include "dialogs/frmAyarlar.h"
#include "dialogs/frmBekle.h"
#include "dialogs/frmDestek.h"
#include "dialogs/frmGiris.h"
#include "dialogs/frmHakkinda.h"
#include "reports/ExcelExport.h"
#include "reports/ReportAnswers.h"
#include "reports/frmRapor.h"
#include "send/SendCore.h"
#include "send/frmSender.h"
#include "send/frmTelDef.h"
#include "store/LocalStore.h"
#include "support/TempDir.h"

#include <sqlite3.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using dialogtest::MsgBoxRecorder;

// A form by the name it is registered under; the picker, which the send form shows itself, under its own.
constexpr const char* kPickerName = "frmTelDef";
const std::vector<std::string> kForms{send::kSenderFormName,    kPickerName,
                                      reports::kReportFormName, dialogs::kSettingsFormName,
                                      dialogs::kLoginFormName,  dialogs::kWaitFormName,
                                      dialogs::kAboutFormName,  dialogs::kSupportFormName};

QString withoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

QString describe(const QWidget* widget) {
    QString path = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                  : widget->objectName();
    return path;
}

// What does not fit, one line each: "control: text needs N px, has M".
class FitReport {
public:
    void add(const QWidget* widget, const QString& text, QSize needed, QSize has) {
        m_lines.push_back(QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
                              .arg(describe(widget), text)
                              .arg(needed.width())
                              .arg(needed.height())
                              .arg(has.width())
                              .arg(has.height())
                              .toStdString());
    }
    void check(const QWidget* widget, const QString& text, QSize needed, QSize has) {
        if (needed.width() > has.width() || needed.height() > has.height()) {
            add(widget, text, needed, has);
        }
    }
    void addLine(const std::string& line) { m_lines.push_back(line); }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

void checkLabel(const QLabel* label, FitReport& report) {
    const QString text = label->text();
    if (text.isEmpty() || !label->pixmap().isNull() || Qt::mightBeRichText(text)) {
        return;
    }
    const QFontMetrics metrics(label->font());
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    if (label->wordWrap()) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 10000),
                                                  Qt::TextWordWrap | int(label->alignment()), text);
        report.check(label, text, QSize(room.width(), needed.height()), room.size());
    } else {
        const QRect needed = metrics.boundingRect(QRect(0, 0, 10000, 10000), int(label->alignment()), text);
        report.check(label, text, QSize(needed.width(), std::max(needed.height(), metrics.height())),
                     room.size());
    }
}

void checkButton(QAbstractButton* button, FitReport& report) {
    const QString text = withoutMnemonic(button->text());
    if (text.isEmpty()) {
        return;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(button) != nullptr) {
        contents = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<QRadioButton*>(button) != nullptr) {
        contents = QStyle::SE_RadioButtonContents;
    } else if (auto* push = qobject_cast<QPushButton*>(button)) {
        if (push->autoDefault()) {
            option.features |= QStyleOptionButton::AutoDefaultButton;
        }
        if (push->isDefault()) {
            option.features |= QStyleOptionButton::DefaultButton;
        }
    }
    const QRect room = button->style()->subElementRect(contents, &option, button);
    const QFontMetrics metrics(button->font());
    report.check(button, text, QSize(metrics.horizontalAdvance(text), metrics.height()), room.size());
}

void checkGroupBox(const QGroupBox* frame, FitReport& report) {
    if (frame->title().isEmpty()) {
        return;
    }
    const QFontMetrics metrics(frame->font());
    // The title stands inside the frame with a little room on both sides.
    const int needed =
        metrics.horizontalAdvance(withoutMnemonic(frame->title())) + 2 * metrics.averageCharWidth();
    report.check(frame, frame->title(), QSize(needed, metrics.height()),
                 QSize(frame->width(), frame->height()));
}

// The size a tab asks for to show its whole caption, as the tab bar works it out.
QSize tabWants(const QTabBar* bar, int index) {
    QStyleOptionTab option;
    option.initFrom(bar);
    option.text = bar->tabText(index);
    option.shape = bar->shape();
    const QFontMetrics metrics(bar->font());
    const int hframe = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, bar);
    const int vframe = bar->style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, bar);
    const QSize content(metrics.horizontalAdvance(withoutMnemonic(option.text)) + hframe,
                        metrics.height() + vframe);
    return bar->style()->sizeFromContents(QStyle::CT_TabBarTab, &option, content, bar);
}

void checkTabs(QTabWidget* tabs, FitReport& report) {
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        const QRect rect = bar->tabRect(i);
        // A tab narrower than it asks for shows its caption cut (elided).
        report.check(bar, bar->tabText(i), tabWants(bar, i), rect.size());
        if (rect.right() > bar->width() - 1 || rect.right() > tabs->width() - 1) {
            report.add(bar, bar->tabText(i) + QStringLiteral(" (behind the scroll arrows)"),
                       QSize(rect.right() + 1, rect.height()), bar->size());
        }
    }
}

// Every column header of a grid and the widest text its column shows; the columns together within the
// grid's width when the grid is made to show them all.
void checkGrid(QTableView* grid, FitReport& report, const std::vector<std::pair<int, QString>>& widest) {
    QHeaderView* header = grid->horizontalHeader();
    const QAbstractItemModel* model = grid->model();
    if (model == nullptr) {
        return;
    }
    const QFontMetrics headerMetrics(header->font());
    const QFontMetrics cellMetrics(grid->font());
    const int pad = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (grid->isColumnHidden(column)) {
            continue;
        }
        const QString caption = model->headerData(column, Qt::Horizontal).toString();
        report.check(grid, QStringLiteral("column ") + caption,
                     QSize(headerMetrics.horizontalAdvance(caption) + pad, 0),
                     QSize(grid->columnWidth(column), 0));
        for (const auto& [which, text] : widest) {
            if (which == column) {
                report.check(grid, caption + QStringLiteral(": ") + text,
                             QSize(cellMetrics.horizontalAdvance(text) + pad, 0),
                             QSize(grid->columnWidth(column), 0));
            }
        }
    }
}

// A named control of ours sticking out of the widget it stands in is cut by that widget's edge.
void checkInside(const QWidget* widget, const QWidget* form, FitReport& report) {
    const QWidget* parent = widget->parentWidget();
    if (!widget->isVisibleTo(form)) {
        return; // a control hidden now, or on another tab (whose page is sized when it is shown)
    }
    if (parent == nullptr || widget->isWindow() || widget->objectName().isEmpty() ||
        widget->objectName().startsWith(QLatin1String("qt_"))) {
        return;
    }
    if (qobject_cast<const QStackedWidget*>(parent) != nullptr) {
        return;
    }
    if (!parent->rect().contains(widget->geometry())) {
        report.add(widget, QStringLiteral("(outside ") + describe(parent) + QStringLiteral(")"),
                   QSize(widget->geometry().right() + 1, widget->geometry().bottom() + 1), parent->size());
    }
}

FitReport fitOnePage(QWidget* form) {
    FitReport report;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        checkInside(widget, form, report);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            checkLabel(label, report);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (!widget->objectName().startsWith(QLatin1String("qt_"))) {
                checkButton(button, report);
            }
        } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            checkGroupBox(frame, report);
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            checkTabs(tabs, report);
        } else if (auto* date = qobject_cast<QDateTimeEdit*>(widget)) {
            report.check(date, date->text(), QSize(date->sizeHint().width(), 0), QSize(date->width(), 0));
        } else if (widget->inherits("ZOZXpButton")) {
            const QString caption = withoutMnemonic(widget->property("Caption").toString());
            const QFontMetrics metrics(widget->font());
            report.check(widget, caption, QSize(metrics.horizontalAdvance(caption) + 8, metrics.height() + 4),
                         widget->size());
        }
    }
    return report;
}

// The fit of every page of every tab control of the form (of the form itself when it has none); each line
// once.
FitReport fitOf(QWidget* form) {
    FitReport all;
    std::set<std::string> seen;
    const auto take = [&] {
        const FitReport page = fitOnePage(form);
        for (const std::string& line : page.lines()) {
            if (seen.insert(line).second) {
                all.addLine(line);
            }
        }
    };
    const auto tabs = form->findChildren<QTabWidget*>();
    take();
    for (QTabWidget* tab : tabs) {
        const int was = tab->currentIndex();
        for (int i = 0; i < tab->count(); ++i) {
            tab->setCurrentIndex(i);
            take();
        }
        tab->setCurrentIndex(was);
    }
    return all;
}

class FormLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogtest::app();
        mdlGenel::ResetState();
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   m_dir / "bronteks.db");
        mdlGenel::SetAddinFolder(m_dir.path());
        mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
        // Nothing answers here: no form of these tests waits for the center.
        mdlGenel::GatewayUrl = "http://127.0.0.1:9";
        mdlGenel::AccountUser = "demo";
        mdlGenel::AccountClientCode = "1234";
        mdlGenel::AccountSaveFlag = "1";
        forms::RegisterForm(send::kSenderFormName, [] { return std::make_unique<send::frmSender>(); });
        forms::RegisterForm(reports::kReportFormName, [] { return std::make_unique<reports::frmRapor>(); });
        forms::RegisterForm(dialogs::kSettingsFormName,
                            [] { return std::make_unique<dialogs::frmAyarlar>(); });
        forms::RegisterForm(dialogs::kLoginFormName, [] { return std::make_unique<dialogs::frmGiris>(); });
        forms::RegisterForm(dialogs::kWaitFormName, [] { return std::make_unique<dialogs::frmBekle>(); });
        forms::RegisterForm(dialogs::kAboutFormName, [] { return std::make_unique<dialogs::frmHakkinda>(); });
        forms::RegisterForm(dialogs::kSupportFormName, [] { return std::make_unique<dialogs::frmDestek>(); });
        forms::RegisterForm(kPickerName,
                            [] { return std::make_unique<send::frmTelDef>([](const QString&) {}); });
    }

    void TearDown() override {
        for (const std::string& name : forms::LoadedForms()) {
            forms::Unload(name);
        }
        forms::DestroyUnloadedForms();
        for (const std::string& name : kForms) {
            forms::UnregisterForm(name);
        }
        mdlGenel::ResetState();
        mdlGenel::SetAddinFolder({});
    }

    // Shows the form without letting events run: no form here starts its work (the send form's account
    // request, the Support form's browser) before the test has looked at it and let it go.
    static QWidget* open(const std::string& name) {
        QWidget* form = forms::Load(name);
        form->show();
        return form;
    }

    // Each page of each tab control of the form in turn (once when it has none).
    static void eachPage(QWidget* form, const std::function<void(const QString& page)>& look) {
        const auto tabs = form->findChildren<QTabWidget*>();
        if (tabs.isEmpty()) {
            look(QString());
            return;
        }
        for (QTabWidget* tab : tabs) {
            const int was = tab->currentIndex();
            for (int i = 0; i < tab->count(); ++i) {
                tab->setCurrentIndex(i);
                look(QString::number(i));
            }
            tab->setCurrentIndex(was);
        }
    }

    testing_support::TempDir m_dir;
    MsgBoxRecorder m_boxes;
};

TEST_F(FormLayoutTest, EveryCaptionFitsItsRectangleWithThisDesktopsFont) {
    for (const std::string& name : kForms) {
        QWidget* form = open(name);
        if (name == dialogs::kWaitFormName) {
            // The longest texts the report and export put on the wait form, in turn.
            auto* wait = qobject_cast<dialogs::frmBekle*>(form);
            for (const std::string& status :
                 {std::string(wait->Label1->text().toStdString()), std::string(reports::kStatusFetching),
                  std::string(reports::kStatusCounting), std::string(reports::kStatusListing),
                  reports::ExportStageText(excel::ExportStage::PageRows, 12),
                  reports::ExportStageText(excel::ExportStage::PageSaved, 12),
                  reports::ExportStageText(excel::ExportStage::SheetNames, 12)}) {
                wait->Label1->setText(QString::fromStdString(status));
                wait->Label2->setVisible(true);
                wait->lblIslemHiz->setText(QStringLiteral("123456 kayıt/saniye"));
                const FitReport fit = fitOf(form);
                for (const std::string& line : fit.lines()) {
                    ADD_FAILURE() << name << ": " << line;
                }
            }
        } else {
            const FitReport fit = fitOf(form);
            for (const std::string& line : fit.lines()) {
                ADD_FAILURE() << name << ": " << line;
            }
        }
        forms::Unload(name);
    }
}

TEST_F(FormLayoutTest, GridColumnsShowTheirCaptionsAndTheWidestStatus) {
    auto* report = qobject_cast<reports::frmRapor*>(open(reports::kReportFormName));
    ASSERT_NE(report, nullptr);
    const QString timedOut = QString::fromUtf8("Zaman Aşımı");
    const QString pending = QString::fromUtf8("Beklemede");
    auto* grid1 = report->findChild<QTableView*>(QStringLiteral("DataGrid1"));
    auto* grid2 = report->findChild<QTableView*>(QStringLiteral("DataGrid2"));
    auto* grid3 = report->findChild<QTableView*>(QStringLiteral("DataGrid3"));
    ASSERT_TRUE(grid1 != nullptr && grid2 != nullptr && grid3 != nullptr);
    for (QTableView* grid : {grid2, grid3}) {
        FitReport fit;
        checkGrid(grid, fit, {{1, timedOut}, {1, pending}, {0, QStringLiteral("5321234567")}});
        for (const std::string& line : fit.lines()) {
            ADD_FAILURE() << "frmRapor: " << line;
        }
    }
    FitReport sent;
    checkGrid(grid1, sent, {});
    for (const std::string& line : sent.lines()) {
        ADD_FAILURE() << "frmRapor: " << line;
    }

    // A Dalvesta book with a long name, shown at once when the picker opens.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m_dir / "dalvesta.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "CREATE TABLE TelDef (ID INTEGER PRIMARY KEY, GsmNo TEXT(50), Ad TEXT(50), Soyad TEXT(50));"
                  "INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES "
                  "('0532 123 45 67', 'Abdurrahman', 'Karamustafaoğlu'), ('5331234567', 'Ece', 'Can');",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    store::WriteParam("dalvesta_teldef_yolu", (m_dir / "dalvesta.db").string());
    store::WriteParam("flg_teldef_kullan", "1");
    QWidget* picker = open(kPickerName);
    QCoreApplication::processEvents();
    // The source box names the book the grid shows.
    EXPECT_EQ(dialogtest::child<QComboBox>(picker, "Combo1")->currentText().toStdString(),
              "Dalvesta Adres Defteri");
    auto* grid = picker->findChild<QTableView*>(QStringLiteral("DataGrid1"));
    ASSERT_NE(grid, nullptr);
    FitReport book;
    checkGrid(grid, book, {{0, QStringLiteral("0532 123 45 67")}});
    for (const std::string& line : book.lines()) {
        ADD_FAILURE() << "frmTelDef: " << line;
    }
    int columns = 0;
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        columns += grid->isColumnHidden(column) ? 0 : grid->columnWidth(column);
    }
    EXPECT_EQ(grid->model()->columnCount(), 3);
    EXPECT_LE(columns, grid->viewport()->width()) << "the Soyad column is out of view";
}

TEST_F(FormLayoutTest, EveryControlAUserWorksWithHasAName) {
    for (const std::string& name : kForms) {
        QWidget* form = open(name);
        for (QWidget* control : form->findChildren<QWidget*>()) {
            if (!dialogs::IsInteractiveControl(control)) {
                continue;
            }
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(spoken, nullptr) << name << ": " << describe(control).toStdString();
            EXPECT_FALSE(spoken->text(QAccessible::Name).trimmed().isEmpty())
                << name << ": " << describe(control).toStdString() << " has no name";
        }
        forms::Unload(name);
    }
}

TEST_F(FormLayoutTest, TheNameOfABoxIsTheLabelBesideIt) {
    QWidget* login = open(dialogs::kLoginFormName);
    const struct {
        const char* box;
        const char* name;
    } cases[] = {
        {"txtUserName", "Kullanıcı adı"}, {"txtPassWord", "Parola"}, {"txtClientKodu", "Client kodu"}};
    for (const auto& c : cases) {
        auto* box = dialogtest::child<QLineEdit>(login, c.box);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name).toStdString(), c.name);
    }
    QWidget* sender = open(send::kSenderFormName);
    const struct {
        const char* control;
        const char* name;
    } senderCases[] = {{"Text1", "Kime"},
                       {"Text2", "Mesaj"},
                       {"Combo1", "Gönderen"},
                       {"Text3", "Mevcut krediniz"},
                       {"DTPicker1", "Gönderim tarihi"}};
    for (const auto& c : senderCases) {
        auto* control = sender->findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).toStdString(),
                  c.name)
            << c.control;
    }
}

TEST_F(FormLayoutTest, EscapeClosesEveryFormThatHasACloseButton) {
    // The box Escape is sent to: one whose own keys leave Escape alone, as a user's focus would be.
    const struct {
        const char* form;
        const char* focus;
    } cases[] = {{send::kSenderFormName, "Text1"},
                 {reports::kReportFormName, "txtGSMNo"},
                 {dialogs::kSettingsFormName, "txtUserName_m"},
                 {dialogs::kLoginFormName, "txtUserName"},
                 {dialogs::kAboutFormName, nullptr},
                 {kPickerName, "Text1"}};
    for (const auto& c : cases) {
        QWidget* form = open(c.form);
        QWidget* target = c.focus != nullptr ? form->findChild<QWidget*>(QString::fromLatin1(c.focus)) : form;
        ASSERT_NE(target, nullptr) << c.form;
        QTest::keyClick(target, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_TRUE(!forms::IsLoaded(c.form) || !form->isVisible()) << c.form << " stays open on Escape";
        forms::Unload(c.form);
    }
    EXPECT_TRUE(m_boxes.boxes.empty());
}

TEST_F(FormLayoutTest, ReturnPressesTheDefaultButtonOfADialog) {
    // The login dialog's "Oturum Aç" with nothing typed answers with its missing-information message.
    QWidget* login = open(dialogs::kLoginFormName);
    auto* password = dialogtest::child<QLineEdit>(login, "txtPassWord");
    ASSERT_NE(password, nullptr);
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].text, "Eksik bilgi girişi yaptınız.Lütfen bilgilerinizi kontrol ediniz.");
    EXPECT_TRUE(dialogtest::child<QPushButton>(login, "btnOturumAc")->isDefault());

    // The settings dialog's "Kaydet" validates first: the Dalvesta box ticked with no file named.
    QWidget* settings = open(dialogs::kSettingsFormName);
    auto* book = dialogtest::child<QCheckBox>(settings, "chkTeldefKullan");
    ASSERT_NE(book, nullptr);
    book->setChecked(true);
    dialogtest::child<QLineEdit>(settings, "txtTeldefYolu")->clear();
    QTest::keyClick(dialogtest::child<QLineEdit>(settings, "txtNettaroYolu"), Qt::Key_Return);
    ASSERT_EQ(m_boxes.boxes.size(), 2u);
    EXPECT_EQ(m_boxes.boxes[1].text, "Lütfen Dalvesta veri dosyasının yolunu belirtiniz.");
}

TEST_F(FormLayoutTest, FormsAndQtsOwnDialogsSpeakTurkishWhateverTheDesktopsLanguage) {
    open(dialogs::kAboutFormName);
    EXPECT_EQ(QLocale().language(), QLocale::Turkish);
    EXPECT_TRUE(mdlGenel::SpeakTurkish()) << "Qt's Turkish translations (qt6-translations-l10n) are missing";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Arama konumu:");
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    auto* date = dialogtest::child<QDateEdit>(open(send::kSenderFormName), "DTPicker1");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->displayFormat().toStdString(), "dd.MM.yyyy");
    EXPECT_EQ(date->locale().language(), QLocale::Turkish);
}

// A pinned window stands with its whole frame on the screen, title bar included, against the right edge of
// the work area; where a window manager draws frames, once it has drawn this one.
TEST_F(FormLayoutTest, APinnedWindowKeepsItsTitleBarOnTheScreen) {
    for (const std::string& name :
         {std::string(reports::kReportFormName), std::string(dialogs::kLoginFormName)}) {
        QWidget* form = open(name);
        const QDeadlineTimer patience(QGuiApplication::platformName() == QLatin1String("offscreen") ? 0
                                                                                                    : 3000);
        while (form->windowHandle()->frameMargins().isNull() && !patience.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QTest::qWait(QGuiApplication::platformName() == QLatin1String("offscreen") ? 0 : 300);
        const QRect area = form->screen()->availableGeometry();
        const QRect frame = form->frameGeometry();
        EXPECT_GE(frame.top(), area.top()) << name << ": the title bar is above the screen";
        EXPECT_LE(frame.bottom(), area.bottom()) << name;
        EXPECT_EQ(frame.right(), area.right()) << name;
        EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << name;
        forms::Unload(name);
    }
}

// The dates a user reads, and the send time logged as gtarih, are written the Turkish way whatever the
// desktop's language (this test program sets no locale of its own): one stored form, dd.MM.yyyy HH:mm:ss,
// for an immediate send as for a scheduled one.
TEST_F(FormLayoutTest, DatesAreWrittenTheTurkishWayWhateverTheDesktopsLanguage) {
    const LocalDateTime picked{2026, 3, 4, 9, 5, 7};
    EXPECT_EQ(send::RegionalDate(picked), "04.03.2026");
    EXPECT_EQ(send::RegionalTime(picked), "09:05:07");
    EXPECT_EQ(send::RegionalDateTime(fromLocal(picked)), "04.03.2026 09:05:07");
    EXPECT_EQ(send::ScheduledSendTime(picked), "04.03.2026 09:05:00");
}

// Not a check: pictures of every form and tab for a person to look at under a real display.
TEST_F(FormLayoutTest, PicturesOfEveryForm) {
    const QByteArray folder = qgetenv("TAVRILO_FORM_SHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "TAVRILO_FORM_SHOTS names no folder";
    }
    QDir().mkpath(QString::fromLocal8Bit(folder));
    for (const std::string& name : kForms) {
        // Drawn without the event loop running: the forms that start work on activation do not start it.
        QWidget* form = open(name);
        eachPage(form, [&](const QString& page) {
            const QString file = QStringLiteral("%1/%2%3.png")
                                     .arg(QString::fromLocal8Bit(folder), QString::fromStdString(name),
                                          page.isEmpty() ? QString() : QStringLiteral("-tab") + page);
            EXPECT_TRUE(form->grab().save(file)) << file.toStdString();
        });
        forms::Unload(name);
        forms::DestroyUnloadedForms();
    }
    // Qt's own save dialog as the report form opens it, in Turkish whatever LANG says.
    mdlGenel::SpeakTurkish();
    QFileDialog save(nullptr, QString::fromUtf8(reports::kSaveDialogTitle));
    save.setOption(QFileDialog::DontUseNativeDialog, true);
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.show();
    EXPECT_TRUE(save.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/QFileDialog.png")));
}

} // namespace
