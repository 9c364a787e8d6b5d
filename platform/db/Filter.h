#pragma once

#include "platform/db/RecordData.h"

#include <memory>
#include <string>
#include <vector>

namespace db {

// A compiled filter expression: comparisons of a field with a literal (=, <>, <, >, <=, >=, LIKE with * or %
// as wildcards), joined by AND and OR, grouped by parentheses. Text comparisons ignore letter case.
class FilterExpr {
public:
    // Throws DbError for an expression that does not parse or names a field that does not exist.
    static std::shared_ptr<FilterExpr> compile(const std::string& text, const std::vector<FieldDef>& fields);

    bool matches(const RecordData& data, uint32_t row) const;

    struct Node;

private:
    std::vector<Node> m_nodes; // m_nodes[0] is the root
    friend class FilterParser;
};

} // namespace db
