/*
 * Holds the usage texts printed for --help: one for the whole tavrilo command and one for each
 * subcommand, all in Turkish. Each is a C++17 inline constexpr pointer to a string literal, so
 * every file that includes the header shares one definition and no .cpp is needed. Each text is
 * built from adjacent literals that the compiler joins into one string. A printed line ends only
 * where a literal ends in \n. A literal without \n continues on the next source line but prints as
 * part of the same output line.
 */
#pragma once

// The --help text of the command and of each subcommand.

namespace cli::help {

// The top-level text lists every subcommand, then the two options shared by the commands that
// reach the server (--timeout, --password-file), the full exit-status table (0 to 6, 130, 143,
// 141) and the environment variables and data paths. In the inbox entry, "standart " and
// "çıktıya\n" are two literals but print as one line. The split only keeps the source narrow.
inline constexpr const char* kMain =
    "Kullanım: tavrilo KOMUT [SEÇENEKLER] [ARGÜMANLAR]\n"
    "\n"
    "Tavrilo eklentisinin hesabı ve veritabanıyla, pencere açmadan SMS gönderir ve rapor alır.\n"
    "\n"
    "Komutlar:\n"
    "  info                          kredi ve gönderen adları\n"
    "  send                          SMS gönderir, mesaj kimliğini yazar\n"
    "  report packet|range|number    iletim raporu (TSV ya da JSON)\n"
    "  texts GSM MSGID               bir pakette bir numaraya giden metinler\n"
    "  inbox                         gelen SMS'leri bir kez alır: \"SMS Inbox\" klasörüne ya da standart "
    "çıktıya\n"
    "  login                         hesabı kaydeder (parola terminalden, standart girdiden ya da dosyadan)\n"
    "  logout                        kayıtlı hesabı ve parolasını siler\n"
    "  help [KOMUT]                  bu yardım ya da bir komutun yardımı\n"
    "\n"
    "  -h, --help                    bu yardım\n"
    "  -V, --version                 sürümü yazar\n"
    "\n"
    "Her komutun kendi yardımı vardır: tavrilo help KOMUT (ya da tavrilo KOMUT --help)\n"
    "\n"
    "Sunucuya bağlanan komutlar şunları da alır:\n"
    "  --timeout SANİYE      bütün işlem için süre sınırı; dolarsa çıkış durumu 3. Terminalde varsayılan\n"
    "                        sınır yok; terminal yokken (cron, betik) 600 saniye. 0: sınır yok\n"
    "  --password-file DOSYA parola bu dosyanın ilk satırından (yalnızca sahibi okuyabilmeli: chmod 600)\n"
    "\n"
    "Çıkış durumu: 0 tamam; 1 hatalı kullanım ya da bu bilgisayarda bir hata; 2 mesaj merkezi ya da gelen\n"
    "SMS hizmeti reddetti (kod ve açıklaması standart hatada); 3 mesaj merkezine ya da gelen SMS hizmetine\n"
    "ulaşılamadı ya da süre doldu; 4 (inbox) başka bir yoklama sürüyordu; 5 (send) mesaj gönderildi ama\n"
    "gönderim kaydı ya da \"SMS Outbox\" kopyası yazılamadı (yeniden göndermeyin); 6 (report) mesaj\n"
    "merkezinin yanıtı okunamadı, hiçbir satır yazılmadı; 130, 143 Ctrl-C ya da SIGTERM ile kesildi; 141\n"
    "standart çıktıyı okuyan kapandı.\n"
    "\n"
    "Ortam: TAVRILO_CENTER_URL, TAVRILO_COLVANE_URL, TAVRILO_WEB_URL adresleri; veritabanı\n"
    "$XDG_DATA_HOME/tavrilo/bronteks.db; oturumsuz kullanımda parola $XDG_CONFIG_HOME/tavrilo/password\n"
    "(tavrilo login --store-file). Ayrıntılar: man tavrilo\n";

// Takes only the two shared server options. The text promises the credit on the first output line
// and one sender name on each line after it.
inline constexpr const char* kInfo =
    "Kullanım: tavrilo info [--timeout SANİYE] [--password-file DOSYA]\n"
    "\n"
    "Kayıtlı hesabın kredisini (ilk satır) ve gönderen adlarını (her biri bir satırda) yazar.\n";

// The continuation lines of the usage block are padded with spaces so that they line up under
// "tavrilo send". The exit statuses this text names (1, 2, 3, 5) repeat the ones in kMain. A
// change to one text leaves the other stale unless both are edited.
inline constexpr const char* kSend =
    "Kullanım: tavrilo send (-m METİN | --message-file DOSYA) [--from AD] [--at \"gg.AA.yyyy SS:dd\"]\n"
    "                    [--store KLASÖR] [--strict] [--timeout SANİYE] [--password-file DOSYA]\n"
    "                    [NUMARA... | -]\n"
    "\n"
    "Mesajı numaralara gönderir ve mesaj kimliğini (MsgID) yazar. Numaralar argüman olarak ya da \"-\" ile\n"
    "standart girdiden okunur; virgül, noktalı virgül, sekme ve satır sonu ayırır, numara içindeki "
    "boşluklar\n"
    "temizlenir. Metin ve numaralar gönderim formundaki gibi hazırlanır, aynı numara bir kez gönderilir,\n"
    "gönderim tbl_giden tablosuna yazılır. Geçerli bir GSM numarası olmayan girişler standart hataya "
    "yazılır\n"
    "ve atlanır (--strict ile gönderim yapılmaz). Metin UTF-8 olmalıdır.\n"
    "Hesabın kredisi numaraların sayısından azsa hiçbir şey gönderilmez (çıkış durumu 2).\n"
    "İstek gittikten sonra gelen Ctrl-C yanıtı bekler (mesaj kimliği yine yazılır); ikinci Ctrl-C beklemeyi\n"
    "keser: mesaj gönderilmiş olabilir, çıkış durumu 3. Mesaj gönderildiği hâlde tbl_giden kaydı ya da\n"
    "\"SMS Outbox\" kopyası yazılamazsa mesaj kimliği yine yazılır, çıkış durumu 5 olur: mesajı\n"
    "yeniden göndermeyin.\n"
    "\n"
    "  -m, --message METİN        mesaj metni\n"
    "      --message-file DOSYA   mesaj metni bir dosyadan, \"-\" ile standart girdiden (sondaki satır "
    "sonları\n"
    "                             alınmaz)\n"
    "      --from AD              gönderen adı (hesabın gönderen adlarından biri); verilmezse ilki\n"
    "      --at \"gg.AA.yyyy SS:dd\" ileri tarihli gönderim\n"
    "      --store KLASÖR         kopyayı bu posta deposunun \"SMS Outbox\" klasörüne koyar\n"
    "      --strict               geçersiz bir giriş varsa hiç göndermez (çıkış durumu 1)\n";

// Three usage forms, one per report kind (packet, range, number), share one option list. The four
// names after --status are the status texts the filter accepts, separated by commas. The JSON keys
// "rows" and "counts" appear here with escaped quotes. Exit status 6 is explained only here and in
// kMain.
inline constexpr const char* kReport =
    "Kullanım: tavrilo report packet MSGID [SEÇENEKLER]\n"
    "          tavrilo report range İLK SON [SEÇENEKLER]\n"
    "          tavrilo report number GSM İLK SON [SEÇENEKLER]\n"
    "\n"
    "Rapor satırlarını standart çıktıya sekmeyle ayrılmış (TSV, başlık satırıyla) ya da JSON olarak yazar.\n"
    "JSON bir nesnedir: \"rows\" satırlar (durum satırlarında DurumKodu, merkezin verdiği durum rakamı da),\n"
    "\"counts\" dört durumun sayıları.\n"
    "packet ve range raporlarında dört durumun sayıları standart hataya yazılır. Tarihler gg.AA.yyyy ya da\n"
    "yyyy-AA-gg biçimindedir.\n"
    "Mesaj merkezi bir kodla yanıt verirse çıkış durumu 2 (kod ve açıklaması standart hatada; 02 yetersiz\n"
    "kontör); satırlarından biri rapor satırı değilse (örneğin CR LF ile biten satırlar) 6, hiçbir satır\n"
    "yazılmaz.\n"
    "\n"
    "  packet MSGID           bir paketteki her numaranın durumu (GsmNo, Durum)\n"
    "  range İLK SON          iki tarih arasındaki bütün paketlerin numaraları ve durumları (GsmNo, Durum)\n"
    "  number GSM İLK SON     bir numaraya iki tarih arasında giden paketler (MsgID, Tarih)\n"
    "\n"
    "      --json             JSON olarak yazar\n"
    "      --xlsx DOSYA       satırları standart çıktı yerine bir Excel çalışma kitabına (.xlsx) yazar; "
    "\"-\"\n"
    "                         standart çıktı. Var olan dosyanın yerini alır (izinleri korunur; sembolik bağ\n"
    "                         gösterdiği dosyayı değiştirir); FIFO ya da aygıta doğrudan yazılır\n"
    "      --timeout SANİYE   --password-file DOSYA: bkz. tavrilo --help\n"
    "      --status DURUMLAR  yalnızca bu durumlar (virgülle): Beklemede, İletildi, Zaman Aşımı, "
    "Reddedildi\n";

// The options come first, then the two positional arguments in the order GSM, MSGID. The text says
// one message text is printed per line.
inline constexpr const char* kTexts =
    "Kullanım: tavrilo texts [--timeout SANİYE] [--password-file DOSYA] GSM MSGID\n"
    "\n"
    "Bir pakette bir numaraya giden mesaj metinlerini, her birini bir satırda yazar.\n";

// Two usage forms: the plain account login, and --interactive, which takes --period. The text
// tells the user that the password is never given as an argument, and lists where it is read from
// instead: the terminal, the first line of standard input, or --password-file.
inline constexpr const char* kLogin =
    "Kullanım: tavrilo login [--user AD] [--client KOD] [--intranet ADRES] [--store-file]\n"
    "                     [--password-file DOSYA]\n"
    "          tavrilo login --interactive [--user AD] [--period DAKİKA] [--store-file]\n"
    "\n"
    "Hesabı mesaj merkezine sorar; geçerliyse eklentinin yaptığı gibi kaydeder (kullanıcı adı veritabanına,\n"
    "parola masaüstünün parola hizmetine). Parola hiçbir zaman argüman olarak verilmez: terminalde\n"
    "gösterilmeden sorulur, terminal yoksa standart girdinin ilk satırından ya da --password-file ile bir\n"
    "dosyadan okunur. Eksik kullanıcı adı ve müşteri kodu terminalde sorulur.\n"
    "\n"
    "  --user AD              kullanıcı adı\n"
    "  --client KOD           müşteri kodu (internet hesabı)\n"
    "  --intranet ADRES       müşteri kodu olmayan bir intranet sunucusunun hesabı (http:// ya da https://)\n"
    "  --store-file           parolayı parola hizmeti yerine $XDG_CONFIG_HOME/tavrilo/password dosyasına\n"
    "                         (0600) yazar: masaüstü oturumu olmadan (cron, systemd, ssh) çalışmak için\n"
    "  --password-file DOSYA  parola bu dosyanın ilk satırından (0600, sahibi bu kullanıcı)\n"
    "  --interactive          gelen SMS (interaktif) hesabını denetleyip kaydeder; --store-file ile parola\n"
    "                         $XDG_CONFIG_HOME/tavrilo/interactive-password dosyasına\n"
    "  --period DAKİKA        eklentinin gelen SMS yoklama aralığı (--interactive ile)\n";

// The only option is --interactive. Without it the text describes clearing the stored user data
// and removing the password from the password service and from the password file under
// $XDG_CONFIG_HOME.
inline constexpr const char* kLogout =
    "Kullanım: tavrilo logout [--interactive]\n"
    "\n"
    "Kayıtlı hesabı siler: veritabanındaki kullanıcı bilgileri boşaltılır, parola parola hizmetinden ve\n"
    "$XDG_CONFIG_HOME/tavrilo/password dosyasından silinir. --interactive ile gelen SMS hesabını siler.\n";

// This is the only subcommand text that carries its own exit-status list (0 to 4). It states that
// --wait defaults to 10 seconds, and it names the inbox-spool/rejected/ folder for answers that
// cannot be read. The quotes around err NN and SMS Inbox are escaped so that they print.
inline constexpr const char* kInbox =
    "Kullanım: tavrilo inbox [--store KLASÖR] [--wait SANİYE] [--timeout SANİYE] [--password-file DOSYA]\n"
    "\n"
    "Gelen SMS hizmetini eklentinin interaktif hesabıyla bir kez yoklar. Yanıt geldikçe diske yazılır ve\n"
    "ancak mesajları teslim edildikten sonra silinir: hiçbir mesaj kaybolmaz, hiçbiri klasöre iki kez\n"
    "konmaz. Önceki bir yoklamadan kalan mesajlar önce teslim edilir.\n"
    "\n"
    "  --store KLASÖR   mesajları bu posta deposunun \"SMS Inbox\" klasörüne koyar (her mesaj bir öğe);\n"
    "                   verilmezse her mesajı bir satırda, sekmeyle ayrılmış olarak yazar:\n"
    "                   numara, tarih, metin\n"
    "  --wait SANİYE    eklenti ya da başka bir tavrilo inbox o anda mesajları alıyorsa en çok bu kadar\n"
    "                   bekler (varsayılan 10); sonra bu turu atlar\n"
    "\n"
    "Hesap ve parola eklentinin ayarlarından ya da tavrilo login --interactive ile gelir (parola dosyası:\n"
    "$XDG_CONFIG_HOME/tavrilo/interactive-password); hizmetin adresi TAVRILO_COLVANE_URL. Okunamayan bir\n"
    "yanıt hiçbir klasöre konmaz ve inbox-spool/rejected/ içinde olduğu gibi saklanır.\n"
    "Çıkış durumu: 0 tamam; 1 hatalı kullanım, kayıtlı interaktif hesap yok ya da bu bilgisayarda bir hata\n"
    "(diske de klasöre de yazılamayan mesajlar standart çıktıya yazılır); 2 hizmet \"err NN\" ile yanıt\n"
    "verdi (kod ve açıklaması standart hatada); 3 hizmete ulaşılamadı, süre doldu ya da yanıtı okunamadı "
    "(saklandığı\n"
    "dosya standart hatada); 4 başka bir yoklama sürüyordu, bu tur atlandı.\n";

} // namespace cli::help
