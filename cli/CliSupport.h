#pragma once

// What every subcommand of the tavrilo command shares: its exit statuses, the options it reads, how it
// writes errors and a progress bar, where the add-in's files are, and the stored account.

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The exit statuses.
enum Exit : int {
    kDone = 0,        // done
    kWrongUse = 1,    // wrong use, no stored account, or a failure on this computer
    kRefused = 2,     // the message center answered with a code: it refused
    kUnreachable = 3, // the message center could not be reached (or a page came in place of its answer)
    kBusy = 4,        // inbox: another poll held the incoming-SMS spool; nothing was fetched
    kNotRecorded = 5, // send: the message was sent, but its log row or its outbox copy could not be written
    kUnreadable = 6,  // report: a line of the center's answer is not a report line; nothing was written
    kPipeClosed =
        141, // standard output was a pipe its reader closed: the command ends quietly, as by SIGPIPE
};

// Ends a subcommand with an exit status and a message for standard error (none when empty).
class Failure : public std::runtime_error {
public:
    Failure(Exit status, const std::string& message) : std::runtime_error(message), m_status(status) {}
    Exit status() const { return m_status; }

private:
    Exit m_status;
};

// A wrong use: the message, then a pointer to the subcommand's help.
[[noreturn]] void wrongUse(const std::string& message);

// The center's answer refused the request: "CODE: message" on standard error, exit 2.
[[noreturn]] void refused(std::string_view code, std::string_view message);

// The command line of one subcommand: options (long "--name VALUE", "--name=VALUE", flags, and the short
// forms given) and the operands in order. "--" ends the options; a lone "-" is an operand.
class Arguments {
public:
    // valueOptions take a value, flags do not; shortNames maps a one-letter option to its long name.
    Arguments(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
              const std::vector<std::string>& flags, const std::map<char, std::string>& shortNames = {});

    bool has(const std::string& name) const { return m_values.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const;
    const std::vector<std::string>& operands() const { return m_operands; }
    bool help() const { return has("help"); }

private:
    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_operands;
};

// Writes text to standard output and flushes it. A write that fails is a failure of this computer; a pipe
// whose reader has gone ends the command quietly (kPipeClosed).
void WriteStandardOutput(std::string_view text);

// Flushes standard output; a failure as in WriteStandardOutput.
void FlushStandardOutput();

// The options every subcommand that talks to a server takes: --timeout SECONDS. Sets the run's deadline:
// the given seconds (0: none), or by default kDefaultTimeoutSeconds when neither standard input nor standard
// error is a terminal, none otherwise.
inline constexpr int kDefaultTimeoutSeconds = 600;
void ApplyTimeout(const class Arguments& arguments);
// The seconds of the run's deadline, 0 for none.
int TimeoutSeconds();

// A message for standard error with its CR LF line breaks as plain line breaks, after "tavrilo: ".
void printError(std::string_view message);

// A progress bar on standard error, drawn only when standard error is a terminal; otherwise every call does
// nothing. It is redrawn at most a few times a second and wiped when done.
class Progress {
public:
    explicit Progress(std::string label);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool shown() const { return m_shown; }
    // A new stage of the work with its own label; the bar starts again.
    void stage(std::string label);
    // done out of total; a total of 0 shows the label alone.
    void update(long long done, long long total);
    // Wipes the bar.
    void finish();

private:
    void draw(long long done, long long total);
    // The columns of the terminal behind standard error (80 when it does not say).
    int columns() const;

    std::string m_label;
    bool m_shown;
    bool m_drawn = false;
    long long m_lastDraw = 0; // milliseconds on the steady clock
};

// The folder of the add-in's shipped files (the database template and the help page): lib/tavrilo beside
// the program's bin/ folder when installed, the build's add-in folder otherwise.
std::filesystem::path AddinFolderOfProgram();

// Bytes in memory that is never zeroed first. A large block is aligned to whole 2 MiB pages and asks for huge
// pages: ten megabytes of numbers are then a few page faults rather than thousands, which on some virtual
// machines cost more than the work itself.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    char* data() { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::string_view view() const { return {m_data, m_size}; }
    // What can be written past the end without growing.
    std::size_t spare() const { return m_capacity - m_size; }

    // Makes room for at least n more bytes and returns where they go; the buffer grows at least twofold.
    char* room(std::size_t n) { return spare() >= n ? m_data + m_size : grownRoom(n); }
    // Counts n bytes written at room() as part of the buffer.
    void grow(std::size_t n) { m_size += n; }
    // Keeps the first n bytes (n not past the end).
    void truncate(std::size_t n) { m_size = n; }
    void append(std::string_view bytes);
    // Gives the memory back.
    void release();

private:
    char* grownRoom(std::size_t n);

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The whole of standard input.
std::string ReadStandardInput();

// The whole of standard input, appended to buffer; a regular file is read into room made once for it, with
// one byte spare.
void ReadStandardInputInto(ByteBuffer& buffer);

// A text file, whole; a file that cannot be read is a wrong use.
std::string ReadTextFile(const std::filesystem::path& path);

// The file `tavrilo login --store-file` keeps the password of the message-center account in, and the one
// of the interactive account: $XDG_CONFIG_HOME/tavrilo/password and .../interactive-password.
std::filesystem::path StoredPasswordFile(bool interactive);

// The first line of a password file. The file must be a regular file of this user that no one else may
// read or write (mode 0600 or stricter); anything else is a wrong use that says why.
std::string ReadPasswordFile(const std::filesystem::path& path);

// Writes a password file with mode 0600 (a new file takes the old one's place whole).
void WritePasswordFile(const std::filesystem::path& path, const std::string& password);

// Loads the account the add-in stored (the settings row) into the account state, with its password from
// passwordFile when given, else from the stored password file when there is one, else from the Secret
// Service. No stored account, or no password for it, is a wrong use that names `tavrilo login`.
void LoadStoredAccount(const std::optional<std::string>& passwordFile = std::nullopt);

// The answer's code as it is shown: blanks and line breaks trimmed, at most 40 characters.
std::string ShownCode(std::string_view answer);

// Dates as the command takes them: dd.MM.yyyy or yyyy-MM-dd; nullopt for anything else or no such day.
struct Day {
    int year = 0;
    int month = 0;
    int day = 0;
};
std::optional<Day> ParseDay(std::string_view text);

} // namespace cli
