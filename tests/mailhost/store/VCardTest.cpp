/*
 * Checks the vCard parser against exported files and single content lines. parse takes the whole
 * text and returns a Card for each complete BEGIN/END block, holding first name, last name, one
 * mobile number and the formatted name. The operator== and PrintTo defined in the library's
 * namespace let gtest compare whole card vectors and print a failing card field by field. The case
 * tables cover files of versions 2.1, 3.0 and 4.0, folding, escapes, type parameters, charsets and
 * quoted-printable soft breaks.
 */
#include "mailhost/store/VCard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

using mailstore::vcard::Card;
using mailstore::vcard::parse;

namespace mailstore::vcard {
// Defined inside mailstore::vcard so that argument-dependent lookup finds it when gtest compares
// vectors of Card. Only the four fields the tests check take part.
bool operator==(const Card& a, const Card& b) {
    return a.firstName == b.firstName && a.lastName == b.lastName && a.mobile == b.mobile &&
           a.formattedName == b.formattedName;
}
// gtest finds PrintTo by argument-dependent lookup. Without it, a failing comparison would print
// each card as raw bytes instead of its four named fields.
void PrintTo(const Card& card, std::ostream* out) {
    *out << "{first \"" << card.firstName << "\", last \"" << card.lastName << "\", mobile \"" << card.mobile
         << "\", fn \"" << card.formattedName << "\"}";
}
} // namespace mailstore::vcard

namespace {

// Reads the fixture whole in binary mode, so byte-order marks, CR bytes and UTF-16 bytes reach
// parse unchanged. A missing file is flagged by the EXPECT and then reads as empty text.
std::string fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(TAVRILO_TEST_DATA) / "mailstore" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Files as address-book programs export them.
TEST(VCardFiles, EveryExportYieldsItsNamesAndMobileNumbers) {
    struct Case {
        std::string file;
        std::vector<Card> cards;
    };
    const Case cases[] = {
        {"v30-folded.vcf",
         {{"Ayşe", "Yılmaz", "+90 532 123 45 67", "Ayşe Yılmaz"},
          {"Mehmet Ali", "Demir, Jr.", "0532 765 43 21", "Mehmet Ali Demir"}}},
        {"v40-uri.vcf",
         {{"Zeynep", "Arslan", "+90-533-765-4321", "Zeynep Arslan"},
          {"Emre", "Şahin", "+90-505-999-8877", "Emre Şahin"}}},
        // The agent card nested in the first card is no contact of its own.
        {"v21-qp.vcf",
         {{"İsmail Hakkı", "Öztürk", "0535 222 3344", "İsmail Hakkı Öztürk"},
          {"Gül", "Çelik", "0542 888 7766", ""}}},
        {"grouped-export.vcf",
         {{"Burak", "Koç", "+90 (530) 111 22 33", "Burak Koç"},
          {"Resepsiyon", "", "", "Resepsiyon"},
          {"Elif", "Aydın", "05321234567", "Elif Aydın"}}},
        {"utf16-export.vcf", {{"Selin", "Güneş", "+905551112233", ""}}},
    };
    // Each file's cards are compared as one list, so a missing, extra or reordered card fails the
    // case named by its file.
    for (const Case& c : cases) {
        EXPECT_EQ(parse(fixture(c.file)), c.cards) << c.file;
    }
}

TEST(VCardLines, ContentLineVariants) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Card> cards;
    };
    // Wraps the given content lines in BEGIN and END lines with CRLF ends, so each row lists only
    // the lines it varies.
    auto card = [](std::string lines) { return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n"; };
    // Rules the rows show. The mobile is the first TEL with a cell type, unless a later cell is
    // marked pref. A fold loses its line break and the one blank or tab after it, so "Ad\r\n
    // Soyad" gives "AdSoyad" while "\r\n\t Soyad" keeps the space. N gives the last name first,
    // then given names joined by blanks. Without N, the formatted name also fills the first name.
    const Case cases[] = {
        {"type list", card("N:A;B\r\nTEL;TYPE=cell,voice:1\r\n"), {{"B", "A", "1", ""}}},
        {"upper-case type", card("N:A;B\r\nTEL;TYPE=CELL:2\r\n"), {{"B", "A", "2", ""}}},
        {"2.1 bare type", card("N:A;B\r\nTEL;CELL:3\r\n"), {{"B", "A", "3", ""}}},
        {"lower-case names", card("n:A;B\r\ntel;type=cell:4\r\n"), {{"B", "A", "4", ""}}},
        {"repeated type parameters", card("N:A;B\r\nTEL;TYPE=voice;TYPE=cell:5\r\n"), {{"B", "A", "5", ""}}},
        {"uri value",
         card("N:A;B\r\nTEL;VALUE=uri;TYPE=cell:tel:+90-532-000-0006\r\n"),
         {{"B", "A", "+90-532-000-0006", ""}}},
        {"no cell number", card("N:A;B\r\nTEL;TYPE=home:7\r\nTEL:8\r\n"), {{"B", "A", "", ""}}},
        {"first cell wins", card("N:A;B\r\nTEL;CELL:9\r\nTEL;CELL:10\r\n"), {{"B", "A", "9", ""}}},
        {"preferred cell wins",
         card("N:A;B\r\nTEL;CELL:9\r\nTEL;TYPE=cell,pref:11\r\n"),
         {{"B", "A", "11", ""}}},
        {"fold with blank", card("N:Uzun;Ad\r\n Soyad\r\nTEL;CELL:1\r\n"), {{"AdSoyad", "Uzun", "1", ""}}},
        {"fold with tab", card("N:Uzun;Ad\r\n\t Soyad\r\nTEL;CELL:1\r\n"), {{"Ad Soyad", "Uzun", "1", ""}}},
        {"fold inside the name", card("TE\r\n L;CELL:12\r\nN:A;B\r\n"), {{"B", "A", "12", ""}}},
        {"LF line ends", "BEGIN:VCARD\nN:A;B\nTEL;CELL:13\nEND:VCARD\n", {{"B", "A", "13", ""}}},
        {"escaped separators", card("N:O\\;Neil;Ali\\, Can;;;\r\n"), {{"Ali, Can", "O;Neil", "", ""}}},
        {"several given names", card("N:Kara;Ali,Can;;;\r\n"), {{"Ali Can", "Kara", "", ""}}},
        {"escaped newline and backslash",
         card("FN:Bir\\nİki \\\\ Üç\r\n"),
         {{"Bir\nİki \\ Üç", "", "", "Bir\nİki \\ Üç"}}},
        {"only a formatted name", card("FN:Resepsiyon\r\n"), {{"Resepsiyon", "", "", "Resepsiyon"}}},
        {"N shorter than five parts", card("N:Tek\r\n"), {{"", "Tek", "", ""}}},
        {"quoted parameter with colon", card("N;X-NOTE=\"a:b\":A;B\r\n"), {{"B", "A", "", ""}}},
        {"byte-order mark", "\xEF\xBB\xBF" + card("N:A;B\r\n"), {{"B", "A", "", ""}}},
        {"Windows-1254 bytes without charset",
         card("N:\xC7"
              "elik;G\xFC"
              "l\r\n"),
         {{"Gül", "Çelik", "", ""}}},
        {"lines outside cards",
         "junk\r\nTEL;CELL:1\r\n" + card("N:A;B\r\n") + "trailing\r\n",
         {{"B", "A", "", ""}}},
        {"unfinished card", card("N:A;B\r\n") + "BEGIN:VCARD\r\nN:C;D\r\n", {{"B", "A", "", ""}}},
        {"empty text", "", {}},
    };
    // Lines outside any card and an unfinished last card yield no card, but they do not disturb
    // the complete card before them.
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.text), c.cards) << c.what;
    }
}

// A 2.1 quoted-printable line continues after every '=' at its end, also while its head still has no colon;
// the head's quote state and encoding carry across the breaks.
TEST(VCardLines, QuotedPrintableSoftBreaksBeforeTheColon) {
    struct Case {
        const char* what;
        std::string lines;
        std::vector<Card> cards;
    };
    // Builds one head with four thousand quoted-printable soft breaks before its colon. This runs
    // the continuation handling four thousand times on a single line, and the result must equal
    // that of a short head.
    std::string longHead = "N;ENCODING=QUOTED-PRINTABLE;X-PAD=";
    for (int i = 0; i < 4000; ++i) {
        longHead += "abcdefghij=\r\n";
    }
    // Soft breaks count only while ENCODING=QUOTED-PRINTABLE, in any letter case, is in the head
    // before the colon. A colon inside quotes does not end the head, even when the quote spans a
    // break. Past the real colon, QUOTED-PRINTABLE is plain value text, so its trailing '=' is
    // kept and the next line starts anew.
    const Case cases[] = {
        {"break inside the parameters",
         "N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8=\r\n;X=1:=C3=96z=\r\ntürk;Ali\r\n",
         {{"Ali", "Öztürk", "", ""}}},
        {"quoted colon before the break",
         "N;ENCODING=QUOTED-PRINTABLE;X=\"a:b\"=\r\n:Kaya;Can\r\n",
         {{"Can", "Kaya", "", ""}}},
        {"quote open across the break",
         "N;ENCODING=QUOTED-PRINTABLE;X=\"a=\r\n:b\":Kaya;Can\r\n",
         {{"Can", "Kaya", "", ""}}},
        {"lower-case encoding", "N;encoding=quoted-printable=\r\n:Kaya;Can\r\n", {{"Can", "Kaya", "", ""}}},
        {"no soft break without the encoding", "N;X=1=\r\n:Kaya;Can\r\nFN:Ali\r\n", {{"Ali", "", "", "Ali"}}},
        {"encoding after the colon is value text",
         "N:Kaya;QUOTED-PRINTABLE=\r\nFN:Ali\r\n",
         {{"QUOTED-PRINTABLE=", "Kaya", "", "Ali"}}},
        {"four thousand breaks before the colon", longHead + ":Kaya;Can\r\n", {{"Can", "Kaya", "", ""}}},
        {"soft breaks in the value",
         "FN;ENCODING=QUOTED-PRINTABLE:Ay=\r\n=C5=9Fe=\r\n Y\r\n",
         {{"Ayşe Y", "", "", "Ayşe Y"}}},
    };
    // Every case is wrapped in a single card, so each expected list holds exactly one card.
    for (const Case& c : cases) {
        EXPECT_EQ(parse("BEGIN:VCARD\r\n" + c.lines + "END:VCARD\r\n"), c.cards) << c.what;
    }
}
