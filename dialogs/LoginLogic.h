#pragma once

// The login dialog's decisions, without a window: when the input is incomplete, which name is sent, and what
// an answer of the message center means.

#include <string>
#include <string_view>

namespace dialogs {

inline constexpr const char* kLoginTitle = "Tavrilo Kullanıcı girişi";
// Told after a login whose details were to be kept, when the desktop's password service could not keep the
// password: the account works for this run, and the password is asked for again at the next start.
inline constexpr const char* kLoginKeptForThisRunMessage =
    "Oturum açıldı, ancak parolanız kaydedilemedi: masaüstünün parola hizmetine (Secret Service) "
    "ulaşılamadı ya da parola deposu kilitli.\r\n"
    "Parolanız yalnızca bu oturum boyunca kullanılacak ve diske yazılmayacak; programı yeniden "
    "başlattığınızda parolanızı tekrar girmeniz gerekecek.";
inline constexpr const char* kLoginMissingInput =
    "Eksik bilgi girişi yaptınız.Lütfen bilgilerinizi kontrol ediniz.";
inline constexpr const char* kLoginConnectionError =
    "Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\n"
    "İnternet Bağlantınız kapalı olabilir ya da bir güvenlik uygulaması internet bağlantınızı kontrol ediyor "
    "olabilir.";
inline constexpr const char* kLoginWrongCredentials = "Girmiş olduğunuz kullanıcı bilgilerinde hata var.\r\n"
                                                      "Lütfen bilgilerinizi kontrol edip tekrar deneyiniz.";
inline constexpr const char* kLoginBlocked =
    "Kullanıcı bilgileri mesaj merkezine gönderilemiyor\r\n"
    "Bilgisayarınızdaki güvenlik uygulamalarından biri internet bağlantınızı denetliyor olabilir.";

// What the dialog does with the answer to its account request.
enum class LoginOutcome {
    ConnectionError,  // "-1" or an HTML page: says so
    WrongCredentials, // "01", "03": says so and puts the cursor in the user name
    Blocked,          // "04", "05": says so
    SilentCode,       // any other code of the list, the empty answer included: says nothing
    Accepted,         // anything else: the account works
};

// The tests in the order the dialog applies them.
LoginOutcome ClassifyLoginAnswer(std::string_view answer);

// The message an outcome shows; nullptr when it shows none.
const char* LoginOutcomeMessage(LoginOutcome outcome);

// True when a user name or password is missing: empty, or one blank.
bool IsMissingLoginValue(std::string_view value);

// The name the account request carries: user "-" client code for "Tavrilo", the user alone for "Nettaro".
std::string LoginRequestName(std::string_view gatewayKind, std::string_view user,
                             std::string_view clientCode);

} // namespace dialogs
