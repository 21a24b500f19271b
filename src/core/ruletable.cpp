/*
 * Turns the two lists of ruletable.h into a static table of rows and an array of addresses, and
 * answers the lookups from them. An enumerator indexes its array directly, because both expand
 * from the same list; an id is compared row by row.
 */
#include "ruletable.h"

namespace velloran {

namespace {

const char *const kSourceAddresses[] = {
#define VELLORAN_RULE_SOURCE_ADDRESS(name, address) address,
    VELLORAN_RULE_SOURCES(VELLORAN_RULE_SOURCE_ADDRESS)
#undef VELLORAN_RULE_SOURCE_ADDRESS
};

} // namespace

const std::array<TRuleRow, kRuleCount> &RuleRows()
{
#define VELLORAN_RULE_ROW(name, id, level, source, companion, summary) \
    TRuleRow{Rule::name, id, AdviceLevel::level, RuleSource::source, companion, summary},
    static const std::array<TRuleRow, kRuleCount> rows = {{VELLORAN_RULES(VELLORAN_RULE_ROW)}};
#undef VELLORAN_RULE_ROW
    return rows;
}

const TRuleRow &RuleRowOf(Rule rule)
{
    // The index is not checked, so `rule` must be a named enumerator: Rule::DescriptionMissing is
    // 1 and picks the second row.
    return RuleRows()[static_cast<std::size_t>(rule)];
}

const TRuleRow *RuleRowOf(std::string_view id)
{
    for (const TRuleRow &row : RuleRows()) {
        if (id == row.id)
            return &row;
    }
    return nullptr;
}

const char *RuleId(Rule rule)
{
    return RuleRowOf(rule).id;
}

AdviceLevel RuleLevel(Rule rule)
{
    return RuleRowOf(rule).level;
}

const char *SourceAddress(RuleSource source)
{
    return kSourceAddresses[static_cast<std::size_t>(source)];
}

const char *RuleSourceAddress(Rule rule)
{
    return SourceAddress(RuleRowOf(rule).source);
}

} // namespace velloran
