#include "cli/Commands.h"

#include "cli/ArgumentChecks.h"
#include "cli/CliSupport.h"
#include "cli/Help.h"
#include "cli/NumberInput.h"
#include "cli/ReportOutput.h"
#include "cli/Signals.h"
#include "common/State.h"
#include "common/WebAddresses.h"
#include "dialogs/LoginLogic.h"
#include "gateway/Answers.h"
#include "gateway/Gateway.h"
#include "gateway/PostRequest.h"
#include "gateway/RequestBodies.h"
#include "hostapi/HostApi.h"
#include "inbox/InboxFiling.h"
#include "inbox/InboxPoll.h"
#include "inbox/InboxSpool.h"
#include "inbox/mdlInteraktif.h"
#include "mailhost/store/MailStore.h"
#include "reports/MessageTexts.h"
#include "reports/ReportAnswers.h"
#include "reports/ReportList.h"
#include "send/SendCore.h"
#include "send/SendTransaction.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"

#include <utf8.h>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace cli {

namespace {

// The folder names the add-in gives its SMS folders.
constexpr const char* kSmsOutboxName = "SMS Outbox";
constexpr const char* kSmsInboxName = "SMS Inbox";

constexpr const char* kNoCenter = "Mesaj merkeziyle bağlantı kurulamıyor.";
constexpr const char* kNoSuchPacket = "Bu mesaj kimliğiyle gönderilmiş bir paket bulunamadı.";
constexpr const char* kCenterRefused = "Mesaj merkezi isteği kabul etmedi.";
constexpr const char* kInteractiveOff = "interaktif hesap kullanılmıyor; eklentinin ayarlarından açın";
constexpr const char* kNoInteractiveAccount = "kayıtlı interaktif hesap yok; eklentinin ayarlarından girin";
constexpr const char* kNoInteractivePassword =
    "kayıtlı interaktif hesabın parolası okunamadı; eklentinin ayarlarından yeniden girin";
constexpr const char* kInteractiveRefused = "İnteraktif SMS merkezi isteği kabul etmedi.";
constexpr const char* kInboxBusy = "gelen mesajları şu anda başka bir yoklama alıyor (eklenti ya da başka "
                                   "bir tavrilo inbox); bu tur atlandı";
constexpr const char* kInboxRejected =
    "gelen SMS hizmetinin yanıtı okunamadı; hiçbir mesajı klasöre konmadı, yanıt olduğu gibi saklandı:";
constexpr const char* kTextsNotFound = "Bu numaraya bu mesaj kimliğiyle gönderilmiş bir mesaj bulunamadı.";
constexpr const char* kReportNoCredit =
    "Mesaj merkezi isteği yanıtlamadı: hesabınızda yeterli miktarda kontör bulunmamaktadır.";
constexpr const char* kReportUnreadable = "Mesaj merkezinin rapor yanıtı okunamadı: ";
constexpr const char* kNoStatusDigit = "bir durum rakamıyla bitmiyor";
constexpr const char* kNoBlank = "mesaj kimliğiyle tarihi ayıran boşluğu taşımıyor";
constexpr const char* kCarriageReturnLines =
    " (satırlar CR LF ile bitiyor; rapor satırları yalnızca LF ile biter)";
constexpr const char* kNothingWritten = "Raporun hiçbir satırı yazılmadı.";
constexpr const char* kTimedOut = "işlem --timeout ile verilen sürede bitmedi";
// How long inbox waits for another filer by default.
constexpr std::chrono::milliseconds kInboxWait = std::chrono::seconds(10);

void printHelp(const char* text) {
    WriteStandardOutput(text);
}

// The options of every subcommand that reaches a server, beside its own.
std::vector<std::string> withServerOptions(std::vector<std::string> options) {
    options.push_back("timeout");
    options.push_back("password-file");
    return options;
}

bool isPage(std::string_view answer) {
    return gateway::containsHtmlTag(answer);
}

// Which request a code answers: a code means one thing to one request and another to the next.
enum class Asked { Info, Report, Texts };

// The Turkish text of a code the center answered with, for requests that have no message of their own.
std::string codeMessage(std::string_view code, Asked asked) {
    if (asked == Asked::Texts && code == gateway::code::NothingInRange) {
        return kTextsNotFound;
    }
    if (code == gateway::code::WrongLogin || code == gateway::code::WrongUser ||
        code == gateway::code::NotDelivered4 || code == gateway::code::NotDelivered5) {
        return reports::numberRefusal(gateway::code::WrongLogin)->message.text;
    }
    if (code == gateway::code::NoCredit) {
        return asked == Asked::Info ? send::kNoCreditMessage : kReportNoCredit;
    }
    if (code == gateway::code::CenterUnreachable) {
        return kNoCenter;
    }
    if (const auto refusal = reports::dateRangeRefusal(code)) {
        return refusal->message.text;
    }
    return kCenterRefused;
}

// How the command shows the outcome of a report fetch or of the message texts: the lines or the texts are
// kept for listing; anything else ends the command. A failed exchange, "-1" and a page are an unreachable
// center (with the fetch's own message when it has one); the fetch's own refusals, and any other answer of
// one line, are the center refusing.
class CommandFetchListener final : public reports::FetchListener {
public:
    explicit CommandFetchListener(const reports::FetchRequest& request) : m_request(request) {}

    // The report lines to list; null when the streamed listing took every line.
    const std::string* reportLines = nullptr;
    bool listedWhole = false;
    // The message texts.
    const std::vector<std::string>* fetchedTexts = nullptr;

    void lines(const reports::FetchOutcome& outcome) override { reportLines = &outcome.answer; }
    void listed(const reports::FetchOutcome&) override { listedWhole = true; }
    void texts(const reports::FetchOutcome& outcome) override { fetchedTexts = &outcome.texts; }
    void offline(const reports::FetchOutcome& outcome) override { unreachable(outcome); }
    void dropped(const reports::FetchOutcome& outcome) override { unreachable(outcome); }
    void page(const reports::FetchOutcome&) override { throw Failure(kUnreachable, kNoCenter); }
    void refused(const reports::FetchOutcome& outcome) override {
        const std::string code = ShownCode(outcome.answer);
        if (m_request.kind == reports::FetchKind::Texts && code == gateway::code::NothingInRange) {
            cli::refused(code, kTextsNotFound);
        }
        cli::refused(code, outcome.refusal->message.text);
    }
    void code(const reports::FetchOutcome& outcome) override {
        if (gateway::trimmedAnswer(outcome.answer).empty()) {
            // Nothing at all: a report without a line.
            reportLines = &outcome.answer;
            return;
        }
        const std::string code = ShownCode(outcome.answer);
        cli::refused(code,
                     code == gateway::code::NothingInRange && m_request.kind == reports::FetchKind::Packet
                         ? std::string(kNoSuchPacket)
                         : codeMessage(code, Asked::Report));
    }
    void noTexts(const reports::FetchOutcome& outcome) override {
        const std::string code = ShownCode(outcome.answer);
        cli::refused(code, codeMessage(code, Asked::Texts));
    }

private:
    [[noreturn]] static void unreachable(const reports::FetchOutcome& outcome) {
        throw Failure(kUnreachable, outcome.refusal ? outcome.refusal->message.text : std::string(kNoCenter));
    }

    const reports::FetchRequest& m_request;
};

// Opens the mail store in `folder` and finds (or makes) the SMS folder of that name under the default folder
// of that kind, as the add-in does when it connects.
std::shared_ptr<host::Folder> openSmsFolder(const std::string& folder, int parentKind, const char* name) {
    const std::shared_ptr<mailstore::MailStore> store = mailstore::MailStore::open(folder);
    const std::shared_ptr<host::Folder> parent = store->getDefaultFolder(parentKind);
    host::Folders& subfolders = parent->folders();
    const int count = subfolders.count();
    for (int i = 1; i <= count; ++i) {
        std::shared_ptr<host::Folder> sub = subfolders.item(i);
        if (sub && sub->name() == name) {
            return sub;
        }
    }
    try {
        return subfolders.add(name);
    } catch (const host::HostError&) {
        // Another process made it in the meantime (two commands started at once): it is found in a fresh
        // reading of the store.
        const std::shared_ptr<mailstore::MailStore> fresh = mailstore::MailStore::open(folder);
        const std::shared_ptr<host::Folder> freshParent = fresh->getDefaultFolder(parentKind);
        host::Folders& again = freshParent->folders();
        for (int i = 1; i <= again.count(); ++i) {
            std::shared_ptr<host::Folder> sub = again.item(i);
            if (sub && sub->name() == name) {
                return sub;
            }
        }
        throw;
    }
}

// The same, with a store that cannot be used told in the command's own words.
std::shared_ptr<host::Folder> smsFolder(const std::string& folder, int parentKind, const char* name) {
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        wrongUse("--store bir posta deposu klasörü ister; bu bir dosya: " + folder);
    }
    try {
        return openSmsFolder(folder, parentKind, name);
    } catch (const Failure&) {
        throw;
    } catch (const std::exception&) {
        const int error =
            ::access(std::filesystem::exists(status) ? folder.c_str()
                                                     : std::filesystem::path(folder).parent_path().c_str(),
                     W_OK) == 0
                ? 0
                : errno;
        throw Failure(kWrongUse, "posta deposu açılamadı: " + folder +
                                     (error != 0 ? std::string(" (") + std::strerror(error) + ")"
                                                 : std::string(" (klasör bir posta deposu değil)")));
    }
}

// "dd.MM.yyyy HH:mm" as the send form's pickers give it.
std::optional<LocalDateTime> parseSendTime(const std::string& text) {
    const auto space = text.find(' ');
    if (space == std::string::npos) {
        return std::nullopt;
    }
    const std::string datePart = text.substr(0, space);
    const std::string timePart = text.substr(space + 1);
    if (datePart.size() != 10 || datePart[2] != '.') {
        return std::nullopt;
    }
    const std::optional<Day> day = ParseDay(datePart);
    if (!day || timePart.size() != 5 || timePart[2] != ':') {
        return std::nullopt;
    }
    const auto digit = [&](std::size_t at) { return timePart[at] >= '0' && timePart[at] <= '9'; };
    if (!digit(0) || !digit(1) || !digit(3) || !digit(4)) {
        return std::nullopt;
    }
    LocalDateTime local;
    local.year = day->year;
    local.month = day->month;
    local.day = day->day;
    local.hour = (timePart[0] - '0') * 10 + (timePart[1] - '0');
    local.minute = (timePart[3] - '0') * 10 + (timePart[4] - '0');
    if (local.hour > 23 || local.minute > 59) {
        return std::nullopt;
    }
    return local;
}

// The account information of the stored account; a failed exchange or a refusal ends the command.
gateway::AccountInfo accountInfo() {
    gateway::Gateway client(mdlGenel::GatewayUrl);
    const std::string answer = client.GetInfo(mdlGenel::AccountName(), mdlGenel::AccountPassword);
    if (gateway::trimmedAnswer(answer) == gateway::code::Failed || isPage(answer)) {
        throw Failure(kUnreachable, kNoCenter);
    }
    std::optional<gateway::AccountInfo> info = gateway::parseAccountInfo(answer);
    if (!info) {
        const std::string code = ShownCode(answer);
        refused(code, codeMessage(code, Asked::Info));
    }
    return std::move(*info);
}

std::string trimmedLineBreaks(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// A line typed at the terminal, echoed or not; nullopt without a terminal.
std::optional<std::string> askTerminal(const std::string& prompt, bool echo) {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (tty == nullptr) {
        return std::nullopt;
    }
    std::fputs(prompt.c_str(), tty);
    std::fflush(tty);
    const int fd = ::fileno(tty);
    termios saved{};
    const bool hide = !echo && ::tcgetattr(fd, &saved) == 0;
    std::optional<TerminalGuard> guard;
    if (hide) {
        guard.emplace(fd, saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::string line;
    for (int c = std::fgetc(tty); c != EOF && c != '\n'; c = std::fgetc(tty)) {
        line += static_cast<char>(c);
    }
    if (hide) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    }
    std::fclose(tty);
    return trimmedLineBreaks(line);
}

// What the incoming-SMS service's "err NN" answer means, in the settings dialog's words.
std::string interactiveErrorMessage(std::string_view code) {
    if (code == "err 01" || code == "err 02") {
        return mdlInteraktif::kCheckWrongLogin;
    }
    if (code == "err 03" || code == "err 04" || code == "err 05") {
        return mdlInteraktif::kCheckUncheckable;
    }
    if (code == "err 00") {
        return mdlInteraktif::kCheckNoService;
    }
    return kInteractiveRefused;
}

void writeOut(const std::string& text) {
    WriteStandardOutput(text);
}

// A value from the center as one line of output: line breaks and other control characters become blanks,
// blanks at either end go.
std::string outputLine(std::string_view text) {
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// The message text of --message-file (a file, or "-" for standard input): UTF-8, without a byte-order mark
// or trailing line breaks. Anything that is not UTF-8 is refused: the center would get its bytes as they are.
std::string messageFromFile(const std::string& path) {
    std::string text;
    if (path == "-") {
        text = ReadStandardInput();
    } else {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            wrongUse("--message-file bir dosya ister; bu bir klasör: " + path);
        }
        text = ReadTextFile(path);
    }
    if (text.size() >= 2 &&
        ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
        wrongUse("mesaj dosyası UTF-16 ile yazılmış; UTF-8 olmalı (örneğin: iconv -f UTF-16 -t UTF-8): " +
                 path);
    }
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    return trimmedLineBreaks(std::move(text));
}

// Refuses a message text that is not UTF-8, naming where it stops being so.
void checkUtf8(const std::string& text, const std::string& source) {
    const auto invalid = utf8::find_invalid(text.begin(), text.end());
    if (invalid != text.end()) {
        const auto at = static_cast<std::size_t>(invalid - text.begin());
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(*invalid)));
        wrongUse("mesaj metni geçerli UTF-8 değil (" + source + ", " + std::to_string(at + 1) +
                 ". bayt: " + hex + "); metni UTF-8'e çevirin, örneğin: iconv -f ISO-8859-9 -t UTF-8");
    }
}

// Messages from the index `from` on, one TSV line each: number, date, text.
std::string messageLines(const std::vector<inbox::Message>& messages, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < messages.size(); ++i) {
        AppendTsvValue(out, messages[i].gsmNo);
        out += '\t';
        AppendTsvValue(out, messages[i].tarih);
        out += '\t';
        AppendTsvValue(out, messages[i].mesaj);
        out += '\n';
    }
    return out;
}

// Writes the messages of every kept answer to standard output, oldest first. An answer leaves the spool
// only once its lines are written out; the messages of one whose filing began in the add-in are printed
// from the first one not filed. Returns the answers that hold no complete message, moved to rejected/.
std::vector<std::filesystem::path> printSpool(const inbox::InboxSpool& spool) {
    std::vector<std::filesystem::path> rejected;
    spool.recover();
    for (const inbox::SpoolEntry& entry : spool.pending()) {
        const std::vector<inbox::Message> messages = inbox::MessagesOf(spool.read(entry), entry.cut);
        if (messages.empty() && entry.cut) {
            rejected.push_back(spool.rejectEntry(entry));
            continue;
        }
        const std::size_t from = spool.filingBegan(entry) ? spool.filedCount(entry) : 0;
        writeOut(messageLines(messages, std::min(from, messages.size())));
        spool.finish(entry);
    }
    return rejected;
}

// A report line the command cannot read, in its words: which line, what it lacks, and nothing written.
std::string unreadableReport(const reports::LineError& error) {
    std::string text = std::string(kReportUnreadable) + std::to_string(error.line()) + ". satır " +
                       (error.kind() == reports::LineError::Kind::NoStatusDigit ? kNoStatusDigit : kNoBlank);
    if (error.carriageReturn()) {
        text += kCarriageReturnLines;
    }
    return text + "\r\n" + kNothingWritten;
}

void printCounts(const reports::StatusCounts& counts) {
    std::string text;
    for (std::size_t i = 0; i < reports::kStatusTexts.size(); ++i) {
        text += std::string(reports::kStatusTexts[i]) + ": " + std::to_string(counts.byClass[i]) + "\n";
    }
    std::fputs(text.c_str(), stderr);
}

// The command's side of a send: nothing is asked, the account and the outbox are found once the text checks
// passed, the ID goes to standard output as soon as the center gives it, and the outcome becomes an exit
// status.
class CommandSendReporter : public send::SendReporter {
public:
    CommandSendReporter(const Arguments& arguments, ByteBuffer& numberText, Progress& progress)
        : m_arguments(arguments), m_numberText(numberText), m_progress(progress) {}

    void completeInput(send::SendInput& input) override {
        // Entries the preparation drops are told before anything is sent; --strict makes them an error.
        const DroppedEntries dropped = FindDroppedEntries(input.numbers);
        if (dropped.count > 0) {
            std::string text =
                std::to_string(dropped.count) +
                " giriş geçerli bir GSM numarası değil (5 ile başlayan on hane; 50, 53, 54 ya da 55) "
                "ve " +
                (m_arguments.has("strict") ? "gönderim yapılmadı" : "atlandı") + ":";
            for (const std::string& entry : dropped.first) {
                text += " \"" + outputLine(entry) + "\"";
            }
            if (dropped.count > dropped.first.size()) {
                text += " ...";
            }
            m_progress.finish();
            if (m_arguments.has("strict")) {
                wrongUse(text);
            }
            printError(text);
        }
        LoadStoredAccount(m_arguments.value("password-file"));
        // The center takes only the account's own sender names: one it would refuse is refused here.
        const gateway::AccountInfo info = accountInfo();
        input.credit = info.credit;
        if (input.sender.empty()) {
            if (!info.senders.empty()) {
                input.sender = info.senders.front();
            }
        } else if (std::find(info.senders.begin(), info.senders.end(), input.sender) == info.senders.end()) {
            std::string names;
            for (const std::string& name : info.senders) {
                names += (names.empty() ? "" : ", ") + outputLine(name);
            }
            wrongUse("gönderen adı bu hesabın gönderen adlarından biri değil: " + input.sender +
                     (names.empty() ? std::string(" (hesabın gönderen adı yok)")
                                    : " (geçerli olanlar: " + names + ")"));
        }
        // The outbox is opened before anything is sent: a store that cannot be opened stops the send.
        if (const auto storeFolder = m_arguments.value("store")) {
            mdlGenel::SmsOutboxFolder = smsFolder(*storeFolder, host::FolderSentMail, kSmsOutboxName);
        }
        m_progress.stage("Numaralar hazırlanıyor");
    }

    void showRecipients(const std::string&, std::size_t count) override {
        // The prepared list is all the send reads from here: the text it came from is given back.
        m_numberText.release();
        m_progress.stage("Gönderiliyor: " + std::to_string(count) + " numara");
    }

    // Giving the command is the confirmation.
    bool confirm(const std::string&, const std::string&) override { return true; }

    void accepted(const std::string& messageId) override {
        // The ID is written before anything else, and the row and the copy whatever became of it.
        try {
            WriteStandardOutput(messageId + "\n");
        } catch (const Failure& failure) {
            m_outputFailure = failure;
        }
    }

    void finished(const send::SendOutcome&) override { m_progress.finish(); }

    // Called right after the request's exchange, while nothing else can have come in.
    void noteInterrupt() { m_interrupt = InterruptingSignal(); }

    // The exit status of the send, its messages on standard error; failures are thrown.
    int status(const send::SendOutcome& outcome) {
        using Kind = send::SendOutcome::Kind;
        const send::SendVerdict& verdict = outcome.verdict;
        switch (outcome.kind) {
        case Kind::Failed:
            std::rethrow_exception(outcome.error);
        case Kind::InputRefused:
            if (outcome.check == send::SendOutcome::Check::NotEnoughCredit) {
                // The account's credit, as the center gave it, is the center's refusal.
                throw Failure(kRefused, send::kNotEnoughCreditMessage);
            }
            wrongUse(outcome.notices.front().text);
        case Kind::Declined:
            throw Failure(kWrongUse, "gönderim onaylanmadı");
        case Kind::OutcomeUnknown:
            if (!outcome.unconfirmedError.empty()) {
                printError(outcome.unconfirmedError);
            }
            throw Failure(kUnreachable, verdict.message);
        case Kind::Refused:
            if (m_interrupt != 0 && !verdict.answered) {
                // Interrupted before the request went out: nothing was sent.
                printError("kesildi; mesaj gönderilmedi");
                EndBySignal(m_interrupt);
            }
            if (!verdict.answered) {
                throw Failure(kUnreachable, verdict.message);
            }
            refused(ShownCode(outcome.posted.answer), verdict.message);
        case Kind::Sent:
            break;
        }
        // The message has gone: a log row or an outbox copy that fails is told, and the send still counts,
        // with an exit status of its own.
        const std::string& id = outcome.record.messageId;
        if (!outcome.accepted.recorded()) {
            printError(send::AcceptedSendMessage(outcome.accepted, outcome.record) + "\r\n" +
                       outcome.accepted.details);
        }
        if (m_interrupt != 0) {
            printError("kesildiğinde mesaj zaten gönderilmişti; mesaj kimliği: " + id);
        }
        if (m_outputFailure) {
            if (m_outputFailure->status() != kPipeClosed) {
                printError("mesaj gönderildi; kimliği: " + id);
            }
            throw *m_outputFailure;
        }
        return outcome.accepted.recorded() ? kDone : kNotRecorded;
    }

private:
    const Arguments& m_arguments;
    ByteBuffer& m_numberText;
    Progress& m_progress;
    int m_interrupt = 0;
    std::optional<Failure> m_outputFailure;
};

// The command's side of an inbox poll: messages go into the folder of --store, or else to standard output
// as TSV lines, and what the spool could not keep is told on standard error.
class CommandPollReporter : public inbox::InboxPollReporter {
public:
    explicit CommandPollReporter(std::shared_ptr<host::Folder> folder) : m_folder(std::move(folder)) {}

    std::shared_ptr<host::Folder> folder() override { return m_folder; }

    inbox::Delivery handOutSpool(const inbox::InboxSpool& spool) override {
        inbox::Delivery delivery;
        delivery.rejected = printSpool(spool);
        return delivery;
    }

    inbox::Delivery handOutHeld(std::vector<inbox::HeldAnswer>& held) override {
        for (const inbox::HeldAnswer& answer : held) {
            writeOut(messageLines(inbox::MessagesOf(answer.answer), answer.filed));
        }
        held.clear();
        return {};
    }

    void notKept(const std::string& reason) override {
        // The store, or else standard output, is the answer's only chance.
        printError(reason);
    }

private:
    std::shared_ptr<host::Folder> m_folder;
};

} // namespace

int Info(const Args& args) {
    const Arguments arguments(args, withServerOptions({}), {});
    if (arguments.help()) {
        printHelp(help::kInfo);
        return kDone;
    }
    if (!arguments.operands().empty()) {
        wrongUse("info argüman almaz");
    }
    ApplyTimeout(arguments);
    LoadStoredAccount(arguments.value("password-file"));
    const gateway::AccountInfo info = accountInfo();
    std::string out = outputLine(info.credit) + "\n";
    for (const std::string& sender : info.senders) {
        out += outputLine(sender) + "\n";
    }
    writeOut(out);
    return kDone;
}

int Send(const Args& args) {
    const Arguments arguments(args, withServerOptions({"message", "message-file", "from", "at", "store"}),
                              {"strict"}, {{'m', "message"}});
    if (arguments.help()) {
        printHelp(help::kSend);
        return kDone;
    }
    if (arguments.has("message") && arguments.has("message-file")) {
        wrongUse("-m ve --message-file birlikte verilemez");
    }
    const auto messageFile = arguments.value("message-file");
    if (messageFile && *messageFile == "-" &&
        std::find(arguments.operands().begin(), arguments.operands().end(), "-") !=
            arguments.operands().end()) {
        wrongUse("standart girdi bir kez okunur: --message-file - ile numaralar \"-\" ile verilemez");
    }
    const std::string message =
        messageFile ? messageFromFile(*messageFile) : arguments.value("message").value_or(std::string());
    checkUtf8(message, messageFile ? (*messageFile == "-" ? std::string("standart girdi") : *messageFile)
                                   : std::string("-m"));
    std::optional<LocalDateTime> picked;
    if (const auto at = arguments.value("at")) {
        picked = parseSendTime(*at);
        if (!picked) {
            wrongUse("--at \"gg.AA.yyyy SS:dd\" biçiminde olmalı: " + *at);
        }
    }
    if (const auto from = arguments.value("from")) {
        CheckSenderName(*from);
    }
    ApplyTimeout(arguments);

    Progress progress("Numaralar okunuyor");
    ByteBuffer numberText =
        NumberText(arguments.operands(), [](ByteBuffer& into) { ReadStandardInputInto(into); });
    CommandSendReporter reporter(arguments, numberText, progress);
    send::SendInput input;
    input.numbers = numberText.view();
    input.message = message;
    input.sender = arguments.value("from").value_or(std::string());
    input.scheduled = picked.has_value();
    input.picked = picked.value_or(LocalDateTime{});
    // Without --store no copy is kept.
    input.fileInOutbox = arguments.has("store");
    const send::RequestPoster post = [&progress, &reporter](std::string body) {
        // From here an interrupt waits for the answer of a request that has gone out: the message may be
        // on its way, and its ID, its log row and its outbox copy must not be lost.
        send::PostResult posted;
        {
            const SendGuard guard;
            posted = send::PostDirect(std::move(body));
        }
        progress.finish();
        reporter.noteInterrupt();
        return posted;
    };
    const send::SendOutcome outcome = send::SendTransaction(reporter, post).run(std::move(input));
    return reporter.status(outcome);
}

int Report(const Args& args) {
    const Arguments arguments(args, withServerOptions({"status", "xlsx"}), {"json"});
    if (arguments.help()) {
        printHelp(help::kReport);
        return kDone;
    }
    const std::vector<std::string>& operands = arguments.operands();
    if (operands.empty()) {
        wrongUse("rapor türü eksik: packet, range ya da number");
    }
    const std::string& kind = operands[0];
    ReportFormat format;
    format.json = arguments.has("json");
    if (const auto status = arguments.value("status")) {
        format.statuses = ParseStatusFilter(*status);
        if (format.statuses.empty()) {
            wrongUse("bilinmeyen durum: " + *status + " (Beklemede, İletildi, Zaman Aşımı, Reddedildi)");
        }
    }

    const auto day = [](const std::string& text) {
        const std::optional<Day> parsed = ParseDay(text);
        if (!parsed) {
            wrongUse("tarih gg.AA.yyyy ya da yyyy-AA-gg biçiminde olmalı: " + text);
        }
        return reports::requestDate(std::chrono::year_month_day{
            std::chrono::year(parsed->year), std::chrono::month(static_cast<unsigned>(parsed->month)),
            std::chrono::day(static_cast<unsigned>(parsed->day))});
    };

    if (format.json && arguments.has("xlsx")) {
        wrongUse("--json ve --xlsx birlikte verilemez");
    }
    if (kind == "number" && !format.statuses.empty()) {
        wrongUse("--status yalnızca packet ve range raporlarında kullanılır");
    }
    ApplyTimeout(arguments);
    const auto passwordFile = arguments.value("password-file");
    Progress progress{std::string(reports::kStatusFetching)};
    const bool byNumber = kind == "number";
    const std::optional<std::string> xlsx = arguments.value("xlsx");
    // The answer is listed while it arrives: straight into rows of TSV or JSON, or, with --xlsx, into the
    // rows the workbook is then written from. Nothing is held whole.
    std::optional<WorkbookRows> workbook;
    if (xlsx) {
        workbook.emplace(byNumber, format, *xlsx);
    }
    std::optional<StreamedReport> streamed;
    streamed.emplace(byNumber, format, workbook ? &*workbook : nullptr);
    if (!streamed->usable()) {
        streamed.reset();
    }
    std::optional<reports::FetchRequest> request;
    if (kind == "packet") {
        if (operands.size() != 2) {
            wrongUse("kullanım: tavrilo report packet MSGID");
        }
        CheckMessageId(operands[1]);
        request = reports::FetchRequest::packet(operands[1]);
    } else if (kind == "range") {
        if (operands.size() != 3) {
            wrongUse("kullanım: tavrilo report range İLK SON");
        }
        std::string first = day(operands[1]);
        request = reports::FetchRequest::dateRange(std::move(first), day(operands[2]));
    } else if (kind == "number") {
        if (operands.size() != 4) {
            wrongUse("kullanım: tavrilo report number GSM İLK SON");
        }
        std::string number = CheckedGsmNumber(operands[1]);
        std::string first = day(operands[2]);
        request = reports::FetchRequest::byNumber(std::move(number), std::move(first), day(operands[3]));
    } else {
        wrongUse("bilinmeyen rapor türü: " + kind + " (packet, range ya da number)");
    }
    LoadStoredAccount(passwordFile);
    progress.stage(std::string(reports::kStatusFetching));
    const reports::FetchAccount account = reports::FetchAccount::current();
    const reports::FetchOutcome outcome =
        streamed ? reports::Fetch(account, *request, *streamed) : reports::Fetch(account, *request);
    CommandFetchListener shown(*request);
    reports::Deliver(outcome, shown);
    const bool listed = shown.listedWhole;
    reports::StatusCounts counts;
    if (listed) {
        counts = streamed->counts();
    }
    static const std::string kNoLines;
    const std::string& answer = shown.reportLines != nullptr ? *shown.reportLines : kNoLines;

    try {
        if (xlsx && listed) {
            workbook->finish(progress);
            progress.finish();
        } else if (xlsx) {
            // The rows that went into the workbook while the answer came in are given up with it.
            workbook.reset();
            db::Recordset list = reports::CreateFields1();
            ListLines(answer, byNumber, list, counts, progress);
            WriteWorkbook(list, byNumber, format, *xlsx, progress);
            progress.finish();
        } else if (listed) {
            // Every line was listed as the answer came in: the rows reach standard output now, or, when it
            // is a file they were written into as they came, stay there.
            progress.finish();
            streamed->writeRows();
        } else {
            // Nothing reaches standard output before every line is listed: an answer that fails on its last
            // line writes no row.
            ByteBuffer text;
            ListReport(answer, byNumber, format, text, counts, progress);
            progress.finish();
            WriteOut(text);
        }
    } catch (const reports::LineError& error) {
        progress.finish();
        throw Failure(kUnreadable, unreadableReport(error));
    }
    if (!byNumber) {
        printCounts(counts);
    }
    return kDone;
}

int Texts(const Args& args) {
    const Arguments arguments(args, withServerOptions({}), {});
    if (arguments.help()) {
        printHelp(help::kTexts);
        return kDone;
    }
    if (arguments.operands().size() != 2) {
        wrongUse("kullanım: tavrilo texts GSM MSGID");
    }
    const std::string number = CheckedGsmNumber(arguments.operands()[0]);
    CheckMessageId(arguments.operands()[1]);
    ApplyTimeout(arguments);
    LoadStoredAccount(arguments.value("password-file"));
    const reports::FetchRequest request =
        reports::FetchRequest::texts(number, arguments.operands()[1], reports::TextsTab::ByNumber);
    const reports::FetchOutcome outcome = reports::Fetch(reports::FetchAccount::current(), request);
    CommandFetchListener shown(request);
    reports::Deliver(outcome, shown);
    const std::vector<std::string>& texts = *shown.fetchedTexts;
    std::string out;
    for (const std::string& text : texts) {
        out += outputLine(text) + "\n";
    }
    writeOut(out);
    return kDone;
}

namespace {

// The password of `tavrilo login`: from --password-file, else typed at the terminal without echo, else the
// first line of standard input.
std::string loginPassword(const Arguments& arguments, bool terminal) {
    if (const auto file = arguments.value("password-file")) {
        return ReadPasswordFile(*file);
    }
    if (terminal) {
        const std::optional<std::string> typed = askTerminal("Parola: ", false);
        if (!typed) {
            wrongUse("parola okunamadı");
        }
        return *typed;
    }
    const std::string input = ReadStandardInput();
    return trimmedLineBreaks(input.substr(0, input.find('\n')));
}

// `tavrilo login --interactive`: the incoming-SMS account, checked with the service as the settings dialog
// checks it, then kept as the dialog keeps it.
int loginInteractive(const Arguments& arguments, bool terminal) {
    for (const char* other : {"client", "intranet"}) {
        if (arguments.has(other)) {
            wrongUse(std::string("--interactive ile --") + other + " verilemez");
        }
    }
    std::string user;
    if (const auto given = arguments.value("user")) {
        user = *given;
    } else {
        const std::optional<std::string> typed =
            terminal ? askTerminal("İnteraktif kullanıcı adı: ", true) : std::nullopt;
        if (!typed) {
            wrongUse("--user verilmeli");
        }
        user = *typed;
    }
    const std::string password = loginPassword(arguments, terminal);
    if (dialogs::IsMissingLoginValue(user) || dialogs::IsMissingLoginValue(password)) {
        wrongUse(dialogs::kLoginMissingInput);
    }
    std::optional<int> period;
    if (const auto minutes = arguments.value("period")) {
        int value = 0;
        const auto [end, error] = std::from_chars(minutes->data(), minutes->data() + minutes->size(), value);
        // The setting is kept in seconds within 16 bits, as the settings dialog keeps it.
        if (minutes->empty() || error != std::errc() || end != minutes->data() + minutes->size() ||
            value < 1 || value > 546) {
            wrongUse("--period 1 ile 546 arasında bir dakika sayısı almalı: " + *minutes);
        }
        period = value * 60;
    }
    const std::string answer =
        mdlInteraktif::InteraktifListTo(mdlGenel::ColvaneUrl(), user, password, mdlInteraktif::kListRead);
    if (answer == gateway::code::Failed || isPage(answer)) {
        // The account cannot be checked: nothing is kept.
        throw Failure(kUnreachable, mdlInteraktif::kCheckNoService);
    }
    for (const char* code : {"err 00", "err 01", "err 02", "err 03", "err 04", "err 05"}) {
        if (gateway::trimmedAnswer(answer) == code) {
            refused(code, interactiveErrorMessage(code));
        }
    }
    store::OpenLocalDatabase();
    store::WriteParam("flg_interaktif_kullan", "1");
    if (period) {
        store::WriteParam("interaktif_kontrol", std::to_string(*period));
    }
    if (arguments.has("store-file")) {
        store::SetSecretNoticeFunction([](const std::string&) {});
        store::WriteParam("interaktif_kullanici", user);
        WritePasswordFile(StoredPasswordFile(true), password);
    } else {
        store::SaveInteractiveAccount(user, password);
        if (store::SecretServiceFailed()) {
            throw Failure(kWrongUse,
                          "parola kaydedilemedi; parola hizmeti olmadan 'tavrilo login --interactive "
                          "--store-file' kullanın (bkz. man tavrilo)");
        }
    }
    std::fputs("İnteraktif hesap kaydedildi.\n", stderr);
    return kDone;
}

} // namespace

int Login(const Args& args) {
    const Arguments arguments(args, withServerOptions({"user", "client", "intranet", "period"}),
                              {"store-file", "interactive"});
    if (arguments.help()) {
        printHelp(help::kLogin);
        return kDone;
    }
    if (!arguments.operands().empty()) {
        wrongUse(
            "login argüman almaz; parola terminalden, standart girdiden ya da --password-file ile okunur");
    }
    ApplyTimeout(arguments);
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    if (arguments.has("interactive")) {
        return loginInteractive(arguments, terminal);
    }
    if (arguments.has("period")) {
        wrongUse("--period yalnızca --interactive ile kullanılır");
    }
    const bool intranet = arguments.has("intranet");
    const std::string kind = intranet ? mdlGenel::GatewayNettaro : mdlGenel::GatewayTavrilo;
    const std::string url = intranet ? *arguments.value("intranet") : mdlGenel::MessageCenterUrl();
    if (intranet && arguments.has("client")) {
        wrongUse("intranet hesabının müşteri kodu yoktur");
    }
    if (intranet) {
        CheckServerAddress(url);
    }

    const auto ask = [&](const std::string& name, const std::string& prompt) {
        if (const auto given = arguments.value(name)) {
            return *given;
        }
        const std::optional<std::string> typed = terminal ? askTerminal(prompt, true) : std::nullopt;
        if (!typed) {
            wrongUse("--" + name + " verilmeli");
        }
        return *typed;
    };
    const std::string user = ask("user", "Kullanıcı adı: ");
    CheckAccountValue(user, "kullanıcı adı");
    const std::string clientCode = intranet ? std::string() : ask("client", "Müşteri kodu: ");
    CheckAccountValue(clientCode, "müşteri kodu");
    const std::string password = loginPassword(arguments, terminal);
    if (dialogs::IsMissingLoginValue(user) || dialogs::IsMissingLoginValue(password)) {
        wrongUse(dialogs::kLoginMissingInput);
    }
    CheckAccountValue(password, "parola");

    gateway::Gateway client(url);
    const std::string answer = client.GetInfo(dialogs::LoginRequestName(kind, user, clientCode), password);
    const dialogs::LoginOutcome outcome = dialogs::ClassifyLoginAnswer(answer);
    if (outcome == dialogs::LoginOutcome::ConnectionError) {
        throw Failure(kUnreachable, dialogs::kLoginConnectionError);
    }
    if (outcome != dialogs::LoginOutcome::Accepted) {
        const char* text = dialogs::LoginOutcomeMessage(outcome);
        refused(ShownCode(answer),
                text != nullptr ? std::string(text) : codeMessage(ShownCode(answer), Asked::Info));
    }

    if (arguments.has("store-file")) {
        // For use without a desktop session: the password goes to a file of the user's own (mode 0600)
        // rather than to the Secret Service, which such a session does not have.
        store::SetSecretNoticeFunction([](const std::string&) {});
        WritePasswordFile(StoredPasswordFile(false), password);
        store::SaveAccount(user, password, clientCode, "1", kind, url);
        std::fputs(
            ("Hesap kaydedildi; parola " + StoredPasswordFile(false).string() + " dosyasında.\n").c_str(),
            stderr);
        return kDone;
    }
    store::SetSecretNoticeFunction([](const std::string& text) { printError(text); });
    store::SaveAccount(user, password, clientCode, "1", kind, url);
    if (store::SecretServiceFailed()) {
        // The password was kept for this run only: the next command would find none.
        throw Failure(kWrongUse, "parola kaydedilemedi; hesap kullanılamaz. Parola hizmeti (Secret Service) "
                                 "olmadan 'tavrilo login --store-file' kullanın (bkz. man tavrilo)");
    }
    // A password file of an earlier login would stand before the one just stored.
    std::error_code ec;
    std::filesystem::remove(StoredPasswordFile(false), ec);
    std::fputs("Hesap kaydedildi.\n", stderr);
    return kDone;
}

int Logout(const Args& args) {
    const Arguments arguments(args, {}, {"interactive"});
    if (arguments.help()) {
        printHelp(help::kLogout);
        return kDone;
    }
    if (!arguments.operands().empty()) {
        wrongUse("logout argüman almaz");
    }
    store::SetSecretNoticeFunction([](const std::string&) {});
    store::OpenLocalDatabase();
    std::error_code ec;
    if (arguments.has("interactive")) {
        store::ClearInteractiveAccount();
        store::WriteParam("flg_interaktif_kullan", "0");
        std::filesystem::remove(StoredPasswordFile(true), ec);
        std::fputs("İnteraktif hesap silindi.\n", stderr);
        return kDone;
    }
    db::Recordset settings;
    settings.open("SELECT * FROM tbl_ayarlar", mdlGenel::LocalDb());
    if (!settings.eof()) {
        store::LoadAccountState(settings);
    }
    settings.close();
    const std::string kind = mdlGenel::GatewayKind.empty() ? mdlGenel::GatewayTavrilo : mdlGenel::GatewayKind;
    store::SaveAccount("", "", "", "0", kind, mdlGenel::GatewayUrl);
    std::filesystem::remove(StoredPasswordFile(false), ec);
    if (ec) {
        throw Failure(kWrongUse, "parola dosyası silinemedi: " + StoredPasswordFile(false).string());
    }
    std::fputs("Kayıtlı hesap silindi.\n", stderr);
    return kDone;
}

int Inbox(const Args& args) {
    const Arguments arguments(args, withServerOptions({"store", "wait"}), {});
    if (arguments.help()) {
        printHelp(help::kInbox);
        return kDone;
    }
    if (!arguments.operands().empty()) {
        wrongUse("inbox argüman almaz");
    }
    std::chrono::milliseconds wait = kInboxWait;
    if (const auto text = arguments.value("wait")) {
        unsigned seconds = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
        if (error != std::errc() || end != text->data() + text->size() || text->empty() || seconds > 86400) {
            wrongUse("--wait 0 ile 86400 arasında bir saniye sayısı almalı");
        }
        wait = std::chrono::seconds(seconds);
    }
    ApplyTimeout(arguments);
    std::optional<std::string> filePassword;
    if (const auto file = arguments.value("password-file")) {
        filePassword = ReadPasswordFile(*file);
    } else {
        std::error_code ec;
        const std::filesystem::path stored = StoredPasswordFile(true);
        if (std::filesystem::symlink_status(stored, ec).type() != std::filesystem::file_type::not_found) {
            filePassword = ReadPasswordFile(stored);
        }
    }
    store::OpenLocalDatabase();
    if (store::ReadParam("flg_interaktif_kullan") == "0") {
        wrongUse(kInteractiveOff);
    }
    const std::string user = store::ReadParam("interaktif_kullanici");
    if (user.empty()) {
        wrongUse(kNoInteractiveAccount);
    }
    if (filePassword) {
        store::SetSecretNoticeFunction([](const std::string&) {});
    }
    const std::string password = filePassword ? *filePassword : store::InteractivePassword();
    if (password.empty()) {
        wrongUse(kNoInteractivePassword);
    }
    // The folder is opened before the service is asked: the service marks what it lists as read.
    std::shared_ptr<host::Folder> folder;
    if (const auto storeFolder = arguments.value("store")) {
        folder = smsFolder(*storeFolder, host::FolderInbox, kSmsInboxName);
    }
    CommandPollReporter reporter(folder);
    std::vector<inbox::HeldAnswer> held;
    inbox::InboxPoll poll(reporter, held);
    // One filer at a time: the add-in and every other tavrilo inbox file the same spool.
    try {
        if (!poll.take(wait)) {
            throw Failure(kBusy, kInboxBusy);
        }
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& failure) {
        throw Failure(kWrongUse, failure.what());
    }
    std::size_t filed = 0;
    std::vector<std::filesystem::path> rejected;
    // Every kept answer, leftovers of an earlier poll first, filed or printed; a failure stops the command
    // with what is not delivered still in the spool, or on standard output.
    const auto delivered = [&](const inbox::Delivery& delivery) {
        filed += delivery.filed;
        rejected.insert(rejected.end(), delivery.rejected.begin(), delivery.rejected.end());
        if (!delivery.complete) {
            if (held.empty()) {
                throw Failure(kWrongUse, delivery.failure);
            }
            // What only this process holds has no other chance than standard output.
            for (const inbox::HeldAnswer& answer : held) {
                writeOut(messageLines(inbox::MessagesOf(answer.answer), answer.filed));
            }
            throw Failure(kWrongUse, delivery.failure + "; konamayan mesajlar standart çıktıya yazıldı");
        }
    };
    delivered(poll.deliver());

    Progress progress("Gelen mesajlar alınıyor");
    const inbox::FetchOutcome fetched =
        inbox::InboxPoll::Fetch({mdlGenel::ColvaneUrl(), user, password, inbox::DefaultSpoolFolder()});
    progress.finish();
    delivered(poll.end(fetched));
    if (folder) {
        std::fputs(
            ("\"" + std::string(kSmsInboxName) + "\" klasörüne konan mesaj: " + std::to_string(filed) + "\n")
                .c_str(),
            stderr);
    }
    if (fetched.answer == gateway::code::Failed && TimeoutSeconds() > 0 &&
        RunControl().expired(std::chrono::steady_clock::now())) {
        throw Failure(kUnreachable, std::string(mdlInteraktif::kCheckNoService) + "\r\n" + kTimedOut + " (" +
                                        std::to_string(TimeoutSeconds()) + " saniye)");
    }
    if (!fetched.rejected.empty()) {
        rejected.push_back(fetched.rejected);
    }
    if (!rejected.empty()) {
        std::string text = kInboxRejected;
        for (const std::filesystem::path& file : rejected) {
            text += "\n  " + file.string();
        }
        throw Failure(kUnreachable, text);
    }

    const std::string& answer = fetched.answer;
    if (answer == gateway::code::Failed || isPage(answer)) {
        throw Failure(kUnreachable, mdlInteraktif::kCheckNoService);
    }
    if (answer.rfind(mdlInteraktif::kErrorPrefix, 0) == 0) {
        const std::string code = ShownCode(answer);
        refused(code, interactiveErrorMessage(code));
    }
    return kDone;
}

namespace {

using Subcommand = int (*)(const Args&);

struct Entry {
    const char* name;
    Subcommand run;
    const char* help;
};

constexpr Entry kSubcommands[] = {
    {"info", Info, help::kInfo},    {"send", Send, help::kSend},    {"report", Report, help::kReport},
    {"texts", Texts, help::kTexts}, {"login", Login, help::kLogin}, {"logout", Logout, help::kLogout},
    {"inbox", Inbox, help::kInbox},
};

const Entry* findSubcommand(const std::string& name) {
    for (const Entry& entry : kSubcommands) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

int Run(const Args& args) {
    std::string subcommand;
    try {
        // Every exchange of this run obeys one control: the deadline of --timeout, and the interrupts.
        // A reader that goes away is seen as a failed write (EPIPE) and ends the command quietly with 141,
        // once what must outlive the output (the log row of a send) is written.
        ::signal(SIGPIPE, SIG_IGN);
        const auto control = std::make_shared<http::ExchangeControl>();
        InstallSignalHandlers(control);
        const http::ScopedExchangeControl scoped(control);
        if (args.empty()) {
            std::fputs(help::kMain, stderr);
            return kWrongUse;
        }
        const std::string& command = args[0];
        const Args rest(args.begin() + 1, args.end());
        if (command == "--help" || command == "-h") {
            printHelp(help::kMain);
            return kDone;
        }
        if (command == "help") {
            if (rest.empty()) {
                printHelp(help::kMain);
                return kDone;
            }
            const Entry* entry = findSubcommand(rest[0]);
            if (entry == nullptr || rest.size() > 1) {
                wrongUse("bilinmeyen komut: " + rest[0]);
            }
            printHelp(entry->help);
            return kDone;
        }
        if (command == "--version" || command == "-V") {
            writeOut("tavrilo " + gateway::clientVersion() + "\n");
            return kDone;
        }
        const Entry* entry = findSubcommand(command);
        if (entry == nullptr) {
            wrongUse("bilinmeyen komut: " + command);
        }
        subcommand = command;
        mdlGenel::SetAddinFolder(AddinFolderOfProgram());
        store::SetSecretNoticeFunction([](const std::string& text) { printError(text); });
        const int status = entry->run(rest);
        FlushStandardOutput();
        return status;
    } catch (const Failure& failure) {
        std::string message = failure.what();
        if (failure.status() == kUnreachable && TimeoutSeconds() > 0 &&
            RunControl().expired(std::chrono::steady_clock::now()) &&
            message.find(kTimedOut) == std::string::npos) {
            message += std::string("\r\n") + kTimedOut + " (" + std::to_string(TimeoutSeconds()) + " saniye)";
        }
        if (!message.empty()) {
            printError(message);
        }
        if (failure.status() == kWrongUse) {
            std::fputs(subcommand.empty() ? "Yardım için: tavrilo --help\n"
                                          : ("Yardım için: tavrilo help " + subcommand + "\n").c_str(),
                       stderr);
        }
        return failure.status();
    } catch (const std::exception& error) {
        printError(error.what());
        return kWrongUse;
    }
}

} // namespace cli
