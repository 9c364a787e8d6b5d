/*
 * Compiles a filter text into a flat vector of nodes and evaluates it against one row of
 * RecordData. FilterParser is a recursive-descent parser: OR binds looser than AND, parentheses
 * group, and each comparison is a field, an operator and a literal; child links are indices into
 * the same vector. Slot 0 is reserved before parsing and overwritten with the root afterwards, so
 * matches always starts at m_nodes[0]. Literals are checked against the field's type at compile
 * time; evaluation folds case for text, parses cells as numbers for numeric fields, and a Null
 * cell never matches.
 */
#include "platform/db/Filter.h"

#include <cctype>
#include <cstring>

namespace db {

// left and right index m_nodes; field indexes the FieldDef list given to compile; number and
// numeric are used only for numeric fields, text for the others and for LIKE.
struct FilterExpr::Node {
    enum class Kind { And, Or, Compare } kind = Kind::Compare;
    enum class Op { Eq, Ne, Lt, Gt, Le, Ge, Like } op = Op::Eq;
    int left = -1; // children of And / Or
    int right = -1;
    int field = -1;
    std::string text; // literal, folded for LIKE
    double number = 0;
    bool numeric = false;
};

namespace {

// Every parse error goes through here, so each message carries the same prefix and ends with a
// period.
[[noreturn]] void invalid(const std::string& why) {
    throw DbError("Filter cannot be opened: " + why + ".");
}

// Bytes of 0x80 and above count as word characters, so a UTF-8 field name reads as one word.
bool isIdentChar(unsigned char c) {
    return std::isalnum(c) != 0 || c == '_' || c >= 0x80;
}

// b has to be upper-case already: only a is upper-cased, byte by byte, so "or" equals "OR".
bool equalsNoCase(std::string_view a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) {
            return false;
        }
    }
    return true;
}

// Glob match over folded texts; '*' and '%' stand for any run of characters.
bool globMatch(std::string_view text, std::string_view pattern) {
    size_t t = 0;
    size_t p = 0;
    size_t starP = std::string_view::npos;
    size_t starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Wildcards left at the pattern's end match nothing, so "ab*%" still matches "ab".
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

// Writes the nodes straight into the FilterExpr it is given, which names it a friend.
class FilterParser {
public:
    FilterParser(const std::string& text, const std::vector<FieldDef>& fields, FilterExpr& out)
        : m_text(text), m_fields(fields), m_out(out) {}

    void parse() {
        // Children are appended after this slot, so no comparison or operator ever takes index 0
        // before the root is copied there.
        m_out.m_nodes.emplace_back(); // the root's slot
        const int root = parseOr();
        skipBlanks();
        // Rejects text left after a complete expression, as in "a=1 b=2" with no AND between.
        if (m_pos != m_text.size()) {
            invalid("unexpected text at '" + m_text.substr(m_pos) + "'");
        }
        // The root is copied, not moved: its old slot stays as an unused duplicate, and the copy's
        // child indices still point at the same nodes. Example: "a=1" puts the comparison in slot
        // 1 and copies it to slot 0.
        m_out.m_nodes[0] = m_out.m_nodes[static_cast<size_t>(root)];
    }

private:
    void skipBlanks() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])) != 0) {
            ++m_pos;
        }
    }

    // Reads a bare word without consuming it.
    std::string_view peekWord() {
        // Leading blanks are consumed even though the word itself is not.
        skipBlanks();
        size_t end = m_pos;
        while (end < m_text.size() && isIdentChar(static_cast<unsigned char>(m_text[end]))) {
            ++end;
        }
        return std::string_view(m_text).substr(m_pos, end - m_pos);
    }

    // The whole word must match, so a field named "ORDER" is not taken for the keyword OR.
    bool acceptKeyword(const char* keyword) {
        const std::string_view word = peekWord();
        if (equalsNoCase(word, keyword)) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    int addNode(FilterExpr::Node node) {
        m_out.m_nodes.push_back(std::move(node));
        return static_cast<int>(m_out.m_nodes.size() - 1);
    }

    // Chains lean left: "a=1 OR b=2 OR c=3" builds Or(Or(a, b), c).
    int parseOr() {
        int left = parseAnd();
        while (acceptKeyword("OR")) {
            FilterExpr::Node node;
            node.kind = FilterExpr::Node::Kind::Or;
            node.left = left;
            node.right = parseAnd();
            left = addNode(std::move(node));
        }
        return left;
    }

    // Because the operands of OR come from here, "a=1 OR b=2 AND c=3" groups as a OR (b AND c).
    int parseAnd() {
        int left = parsePrimary();
        while (acceptKeyword("AND")) {
            FilterExpr::Node node;
            node.kind = FilterExpr::Node::Kind::And;
            node.left = left;
            node.right = parsePrimary();
            left = addNode(std::move(node));
        }
        return left;
    }

    int parsePrimary() {
        skipBlanks();
        // A parenthesis restarts at the lowest precedence, so any expression may sit inside.
        if (m_pos < m_text.size() && m_text[m_pos] == '(') {
            ++m_pos;
            const int inner = parseOr();
            skipBlanks();
            if (m_pos >= m_text.size() || m_text[m_pos] != ')') {
                invalid("missing ')'");
            }
            ++m_pos;
            return inner;
        }
        return parseComparison();
    }

    int parseComparison() {
        FilterExpr::Node node;
        node.field = parseField();
        node.op = parseOperator();
        parseLiteral(node);
        return addNode(std::move(node));
    }

    // A name in brackets may hold any character but ']'; a bare name is a run of word characters.
    // Both are matched against the fields with foldCase, and the first match wins.
    int parseField() {
        skipBlanks();
        std::string name;
        if (m_pos < m_text.size() && m_text[m_pos] == '[') {
            const size_t close = m_text.find(']', m_pos);
            if (close == std::string::npos) {
                invalid("missing ']'");
            }
            name = m_text.substr(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
        } else {
            const std::string_view word = peekWord();
            if (word.empty()) {
                invalid("a field name is expected");
            }
            name = std::string(word);
            m_pos += word.size();
        }
        const std::string folded = foldCase(name);
        for (size_t i = 0; i < m_fields.size(); ++i) {
            if (foldCase(m_fields[i].name) == folded) {
                return static_cast<int>(i);
            }
        }
        invalid("there is no field '" + name + "'");
    }

    FilterExpr::Node::Op parseOperator() {
        using Op = FilterExpr::Node::Op;
        skipBlanks();
        const std::string_view rest = std::string_view(m_text).substr(m_pos);
        struct Symbol {
            const char* text;
            Op op;
        };
        // Two-character symbols come before their one-character prefixes, so "<=" is not read as
        // "<" followed by a literal "=".
        static const Symbol symbols[] = {{"<>", Op::Ne}, {"!=", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge},
                                         {"=", Op::Eq},  {"<", Op::Lt},  {">", Op::Gt}};
        for (const Symbol& s : symbols) {
            if (rest.substr(0, std::strlen(s.text)) == s.text) {
                m_pos += std::strlen(s.text);
                return s.op;
            }
        }
        // LIKE is tried only after the symbols, and matched without regard to case.
        if (acceptKeyword("LIKE")) {
            return Op::Like;
        }
        invalid("an operator is expected");
    }

    void parseLiteral(FilterExpr::Node& node) {
        skipBlanks();
        if (m_pos >= m_text.size()) {
            invalid("a value is expected");
        }
        const FieldDef& field = m_fields[static_cast<size_t>(node.field)];
        const char quote = m_text[m_pos];
        std::string value;
        bool quoted = false;
        // Both ' and # delimit a literal, but only ' has the doubling escape below.
        if (quote == '\'' || quote == '#') {
            quoted = true;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    invalid("unterminated value");
                }
                const char c = m_text[m_pos++];
                if (c == quote) {
                    // A doubled apostrophe stands for one inside a text.
                    if (quote == '\'' && m_pos < m_text.size() && m_text[m_pos] == '\'') {
                        value += '\'';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                value += c;
            }
        } else {
            // An unquoted literal is a run of letters, digits, '.', '-' and '+'.
            const size_t start = m_pos;
            while (m_pos < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) != 0 || m_text[m_pos] == '.' ||
                    m_text[m_pos] == '-' || m_text[m_pos] == '+')) {
                ++m_pos;
            }
            value = m_text.substr(start, m_pos - start);
            if (value.empty()) {
                invalid("a value is expected");
            }
        }
        // The pattern is folded once here, so evaluation folds only the cell.
        if (node.op == FilterExpr::Node::Op::Like) {
            if (!quoted || quote != '\'') {
                invalid("LIKE needs a quoted pattern");
            }
            node.text = foldCase(value);
            return;
        }
        // A numeric field needs a literal that parses as a number, quoted or not: '42' and 42 both
        // work.
        if (isNumericType(field.type)) {
            if (!parseNumber(value, node.number)) {
                invalid("'" + value + "' is not a number");
            }
            node.numeric = true;
            return;
        }
        // On a text field an unquoted literal is allowed only when it reads as a number, and it is
        // still compared as text: name = 12 compares with "12", name = abc fails.
        if (!quoted && !parseNumber(value, node.number)) {
            invalid("'" + value + "' must be quoted");
        }
        node.text = value;
    }

    const std::string& m_text;
    const std::vector<FieldDef>& m_fields;
    FilterExpr& m_out;
    size_t m_pos = 0;
};

// Parse errors throw DbError from invalid(), so a returned expression is always complete.
std::shared_ptr<FilterExpr> FilterExpr::compile(const std::string& text,
                                                const std::vector<FieldDef>& fields) {
    auto expr = std::make_shared<FilterExpr>();
    FilterParser(text, fields, *expr).parse();
    return expr;
}

namespace {

// AND and OR stop at the first side that decides the result.
bool evaluate(const std::vector<FilterExpr::Node>& nodes, const FilterExpr::Node& node,
              const RecordData& data, uint32_t row) {
    using Kind = FilterExpr::Node::Kind;
    using Op = FilterExpr::Node::Op;
    switch (node.kind) {
    case Kind::And:
        return evaluate(nodes, nodes[static_cast<size_t>(node.left)], data, row) &&
               evaluate(nodes, nodes[static_cast<size_t>(node.right)], data, row);
    case Kind::Or:
        return evaluate(nodes, nodes[static_cast<size_t>(node.left)], data, row) ||
               evaluate(nodes, nodes[static_cast<size_t>(node.right)], data, row);
    case Kind::Compare:
        break;
    }
    // A Null cell fails every operator, including <>.
    if (data.isNull(node.field, row)) {
        return false;
    }
    const std::string_view cell = data.cell(node.field, row);
    if (node.op == Op::Like) {
        return globMatch(foldCase(cell), node.text);
    }
    int cmp;
    // A cell of a numeric field that does not parse as a number fails every operator.
    if (node.numeric) {
        double value = 0;
        if (!parseNumber(cell, value)) {
            return false;
        }
        cmp = value < node.number ? -1 : (value > node.number ? 1 : 0);
    } else if (node.op == Op::Eq && cell == node.text) {
        return true;
    } else {
        cmp = compareFolded(cell, node.text);
    }
    switch (node.op) {
    case Op::Eq:
        return cmp == 0;
    case Op::Ne:
        return cmp != 0;
    case Op::Lt:
        return cmp < 0;
    case Op::Gt:
        return cmp > 0;
    case Op::Le:
        return cmp <= 0;
    case Op::Ge:
        return cmp >= 0;
    // LIKE returned above, so this case is never reached.
    case Op::Like:
        break;
    }
    return false;
}

} // namespace

// compile always leaves the root in m_nodes[0]; row must be a row of data.
bool FilterExpr::matches(const RecordData& data, uint32_t row) const {
    return evaluate(m_nodes, m_nodes[0], data, row);
}

} // namespace db
