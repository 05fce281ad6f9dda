// The statement language of procedure ZELT, as declarative grammar data for the host's
// statement parser, and zeltprocg, which hands it over in a grammar control block.
#include "proc/frame.h"
#include "proc/host_access.h"
#include "proc/statement_slots.h"

#include <cstring>
#include <iterator>

namespace proc {
namespace {

// ---- Element builders ----------------------------------------------------------------------

constexpr OrvikGrammarElement Value(const char* keywords, int slot, int type)
{
    // Element fields in order are: kind, slot, value type, item length limit, switch number, word
    // count, keyword text and words. Each keyword text lists its accepted spellings separated by
    // '|', as in MSGLIMIT|MSGL.
    return {ORVIK_ELEMENT_VALUE, slot, type, 0, 0, 0, keywords, nullptr};
}
constexpr OrvikGrammarElement Number(const char* keywords, int slot)
{
    return Value(keywords, slot, ORVIK_VALUE_NUMBER);
}
constexpr OrvikGrammarElement Text(const char* keywords, int slot)
{
    return Value(keywords, slot, ORVIK_VALUE_TEXT);
}
template <size_t N>
constexpr OrvikGrammarElement Choice(const char* keywords, const OrvikGrammarWord (&words)[N])
{
    // A choice fills no slot. The word that was written sets its own switch number, and N is the
    // number of words.
    return {ORVIK_ELEMENT_CHOICE, 0, 0, 0, 0, static_cast<int32_t>(N), keywords, words};
}
constexpr OrvikGrammarElement Flag(const char* keywords, int switchNumber)
{
    // A flag only sets its switch when its keyword appears; it carries no value and no slot.
    return {ORVIK_ELEMENT_FLAG, 0, 0, 0, switchNumber, 0, keywords, nullptr};
}
constexpr OrvikGrammarElement NumberList(const char* keywords, int slot)
{
    // Both this and NumberItems hold numbers. They differ only in element kind, number list versus
    // item list.
    return {ORVIK_ELEMENT_NUMBER_LIST, slot, ORVIK_VALUE_NUMBER, 0, 0, 0, keywords, nullptr};
}
constexpr OrvikGrammarElement NumberItems(const char* keywords, int slot)
{
    return {ORVIK_ELEMENT_ITEM_LIST, slot, ORVIK_VALUE_NUMBER, 0, 0, 0, keywords, nullptr};
}
constexpr OrvikGrammarElement TextItems(const char* keywords, int slot, int maxLength)
{
    // maxLength bounds each text item: 128 for STAGES and ATTRIBUTES, 32 for FILTERS.
    return {ORVIK_ELEMENT_ITEM_LIST, slot, ORVIK_VALUE_TEXT, maxLength, 0, 0, keywords, nullptr};
}
constexpr OrvikGrammarElement Positional(int slot)
{
    // Has no keyword: the text is taken by its position in the form.
    return {ORVIK_ELEMENT_POSITIONAL, slot, ORVIK_VALUE_TEXT, 0, 0, 0, nullptr, nullptr};
}
constexpr OrvikGrammarElement DataSet(const char* keywords, int slot)
{
    return {ORVIK_ELEMENT_DATASET, slot, ORVIK_VALUE_TEXT, 0, 0, 0, keywords, nullptr};
}

template <size_t N>
constexpr OrvikGrammarPart Options(const OrvikGrammarElement (&elements)[N], int minimum = 0)
{
    // minimum is the count of this part's elements that must appear. LOAD passes 1, so a bare LOAD
    // does not parse.
    return {ORVIK_PART_OPTIONS, minimum, static_cast<int32_t>(N), 0, elements};
}
template <size_t N>
constexpr OrvikGrammarPart OneOf(const OrvikGrammarElement (&elements)[N], int minimum)
{
    return {ORVIK_PART_ONE, minimum, static_cast<int32_t>(N), 0, elements};
}
constexpr OrvikGrammarPart Optional(const OrvikGrammarElement& element)
{
    // The part keeps the element's address, so the element must outlive the grammar. Each one here
    // is a namespace-scope constexpr, while a temporary would leave a dangling address.
    return {ORVIK_PART_ONE, 0, 1, 0, &element};
}
constexpr OrvikGrammarPart Required(const OrvikGrammarElement& element)
{
    // Like Optional, but with a minimum of 1, so the statement does not parse without this
    // element.
    return {ORVIK_PART_ONE, 1, 1, 0, &element};
}
template <size_t N>
constexpr OrvikGrammarForm Form(const OrvikGrammarPart (&parts)[N])
{
    // The parts are matched in array order, so a form fixes the order in which its parts may
    // appear.
    return {static_cast<int32_t>(N), 0, parts};
}

constexpr int kTextItemMax = 128;
constexpr int kFilterItemMax = 32;

// ---- Shared elements -----------------------------------------------------------------------

constexpr OrvikGrammarElement kMsgLimit = Number("MSGLIMIT|MSGL", kSlotMessageLimit);
// These shared elements are reused by several statements, so each of them fills the same slot in
// every statement.
constexpr OrvikGrammarElement kOpId = Text("OPID", kSlotOperationId);
constexpr OrvikGrammarElement kId = Number("ID", kSlotId);
constexpr OrvikGrammarElement kReference = Text("REFERENCE|REF", kSlotReference);
constexpr OrvikGrammarWord kYesNo[] = {{"YES", kSwitchRemoveYes, 0}, {"NO", kSwitchRemoveNo, 0}};
constexpr OrvikGrammarElement kRemove = Choice("REMOVE", kYesNo);

// ---- The procedure statement: ZELT ---------------------------------------------------------

constexpr OrvikGrammarWord kDiagnostics[] = {{"CALC", kSwitchDiagnoseCalc, 0}, {"QUERY", kSwitchDiagnoseQuery, 0}};
// Every procedure-statement option is optional, and DIAGNOSTICS sets the CALC or QUERY switch.
constexpr OrvikGrammarElement kProcOptions[] = {
    Text("CONNECTION|CON", kSlotConnection), Choice("DIAGNOSTICS|DIAG", kDiagnostics),
    Text("USERID|UID", kSlotUserId), Text("PASSWORD|PW", kSlotPassword),
    Text("DSN", kSlotDsn),           Text("JARGS", kSlotJavaArgs),
};
constexpr OrvikGrammarPart kProcParts[] = {Options(kProcOptions)};
constexpr OrvikGrammarForm kProcForms[] = {Form(kProcParts)};

// ---- LOAD ----------------------------------------------------------------------------------

constexpr OrvikGrammarWord kDatabases[] = {
    {"MSSQL", kSwitchDatabaseMssql, 0}, {"ORACLE", kSwitchDatabaseOracle, 0}, {"MYSQL", kSwitchDatabaseMysql, 0}};
// MODEL and MODELID both fill kSlotModel, and likewise for PERIOD and SCENARIO. The text or number
// type of the slot tells the statement which keyword was written; for example, MODELID=7 gives a
// number slot.
constexpr OrvikGrammarElement kLoadOptions[] = {
    Text("MODEL|MOD", kSlotModel),            Number("MODELID|MODID", kSlotModel),
    Text("PERIOD|PER", kSlotPeriod),          Number("PERIODID|PERID", kSlotPeriod),
    Text("SCENARIO|SCE", kSlotScenario),      Number("SCENARIOID|SCEID", kSlotScenario),
    NumberList("MODELNUM", kSlotModelNumbers), Choice("DATABASE|DBTYPE", kDatabases),
};
constexpr OrvikGrammarPart kLoadParts[] = {Options(kLoadOptions, 1)};
constexpr OrvikGrammarForm kLoadForms[] = {Form(kLoadParts)};

// ---- CALCULATE -----------------------------------------------------------------------------

constexpr OrvikGrammarWord kDriverRules[] = {{"ENABLE|ON", kSwitchDriverRulesOn, 0},
                                        {"DISABLE|OFF", kSwitchDriverRulesOff, 0}};
constexpr OrvikGrammarElement kCalcOptions[] = {
    kMsgLimit, Number("DRIVERSEQLIMIT|DSL", kSlotDriverSequenceLimit), kOpId, Choice("DRIVERRULES|DRVRULES", kDriverRules),
};
constexpr OrvikGrammarPart kCalcParts[] = {Options(kCalcOptions)};
constexpr OrvikGrammarForm kCalcForms[] = {Form(kCalcParts)};

// ---- QUERY ---------------------------------------------------------------------------------

constexpr OrvikGrammarElement kQueryText = Positional(kSlotQueryText);
constexpr OrvikGrammarElement kQueryOut = DataSet("OUT", kSlotQueryOut);
// The query text is required and comes first, by position. OUT= may follow it as a data set.
constexpr OrvikGrammarPart kQueryParts[] = {Required(kQueryText), Optional(kQueryOut)};
constexpr OrvikGrammarForm kQueryForms[] = {Form(kQueryParts)};

// ---- MODELVALIDATE: the checks in this order, each at most once, then the options ----------

constexpr OrvikGrammarElement kCheckOverdriven = Flag("OVERDRIVENSOURCEACCOUNT|OVRDRVSRCACT", kSwitchCheckOverdriven);
constexpr OrvikGrammarElement kCheckUnassigned = Flag("UNASSIGNEDACCOUNT|UASGNACT", kSwitchCheckUnassigned);
constexpr OrvikGrammarElement kCheckZeroCost = Flag("ZEROCOSTACCOUNT|ZCOSTACT", kSwitchCheckZeroCost);
constexpr OrvikGrammarElement kCheckEmptyAttr = Flag("EMPTYATTRIBUTE|EMPTYATTR", kSwitchCheckEmptyAttribute);
constexpr OrvikGrammarElement kCheckNegative =
    Flag("NEGATIVEDRIVERQUANTITYASSIGNMENT|NEGDRVQTYASGN", kSwitchCheckNegative);
constexpr OrvikGrammarElement kValidateOptions[] = {kMsgLimit, kOpId};
// Each check is its own optional part, so each may appear at most once and only in this order.
// MSGLIMIT and OPID follow after the checks.
constexpr OrvikGrammarPart kValidateParts[] = {
    Optional(kCheckOverdriven), Optional(kCheckUnassigned), Optional(kCheckZeroCost),
    Optional(kCheckEmptyAttr),  Optional(kCheckNegative),   Options(kValidateOptions),
};
constexpr OrvikGrammarForm kValidateForms[] = {Form(kValidateParts)};

// ---- Definitions: ATTRIBUTE, STAGE, DIMENSION ----------------------------------------------

constexpr OrvikGrammarElement kAttrName = Positional(kSlotAttributeName);
constexpr OrvikGrammarElement kAttrOptions[] = {kId, kRemove};
// The attribute's name is required and comes first. ID and REMOVE are optional after it.
constexpr OrvikGrammarPart kAttrParts[] = {Required(kAttrName), Options(kAttrOptions)};
constexpr OrvikGrammarForm kAttrForms[] = {Form(kAttrParts)};

constexpr OrvikGrammarWord kStageTypes[] = {{"STAGE", kSwitchTypeStage, 0}, {"MODULE", kSwitchTypeModule, 0}};
constexpr OrvikGrammarWord kCostFlows[] = {{"IN", kSwitchFlowIn, 0}, {"OUT", kSwitchFlowOut, 0}};
constexpr OrvikGrammarElement kStageName = Positional(kSlotStageName);
// TYPE and COSTFLOW are choices, so each sets one of its two switches.
constexpr OrvikGrammarElement kStageOptions[] = {
    kId, kReference, Choice("TYPE", kStageTypes), Choice("COSTFLOW", kCostFlows), kRemove,
};
constexpr OrvikGrammarPart kStageParts[] = {Required(kStageName), Options(kStageOptions)};
constexpr OrvikGrammarForm kStageForms[] = {Form(kStageParts)};

constexpr OrvikGrammarElement kDimName = Positional(kSlotDimensionName);
constexpr OrvikGrammarElement kDimOptions[] = {kId, kReference, Number("DIMLEVEL|LEVEL", kSlotDimensionLevel),
                                               kRemove};
constexpr OrvikGrammarElement kDimMemberIds = NumberItems("DIMMEMIDS|MEMIDS", kSlotMemberIds);
constexpr OrvikGrammarElement kDimMemberRefs =
    TextItems("DIMMEMREFS|MEMREFS|MEMBERS", kSlotMemberRefs, kTextItemMax);
// The member ids, then the member references, may each follow the options once and in that order.
// MEMBERS is a third spelling of DIMMEMREFS.
constexpr OrvikGrammarPart kDimParts[] = {
    Required(kDimName), Options(kDimOptions), Optional(kDimMemberIds), Optional(kDimMemberRefs),
};
constexpr OrvikGrammarForm kDimForms[] = {Form(kDimParts)};

// ---- FACTGEN: CLEAR, or the method and its parts in a fixed order --------------------------

constexpr OrvikGrammarElement kClear = Flag("CLEAR", kSwitchClear);
// CLEAR is a form of its own, with no other part next to it.
constexpr OrvikGrammarPart kClearParts[] = {Required(kClear)};

// With OneOf and a minimum of 1, the method form needs a method, one of MSC, SSC, RC or RCI.
constexpr OrvikGrammarElement kMethods[] = {Flag("MSC", kSwitchMsc), Flag("SSC", kSwitchSsc), Flag("RC", kSwitchRc),
                                            Flag("RCI", kSwitchRci)};
constexpr OrvikGrammarElement kCountRows = Flag("COUNTROWS", kSwitchCountRows);
constexpr OrvikGrammarElement kStages = TextItems("STAGES", kSlotStages, kTextItemMax);
constexpr OrvikGrammarElement kAttributes = TextItems("ATTRIBUTES|ATRIBS", kSlotAttributes, kTextItemMax);
constexpr OrvikGrammarElement kFilters = TextItems("FILTERS", kSlotFilters, kFilterItemMax);
constexpr OrvikGrammarWord kStageDefs[] = {{"STAGES", kSwitchStageDefStages, 0}, {"MODULES", kSwitchStageDefModules, 0}};
constexpr OrvikGrammarWord kSuppress[] = {{"YES", kSwitchSuppressYes, 0}, {"NO", kSwitchSuppressNo, 0}};
constexpr OrvikGrammarWord kFilterTypes[] = {{"ACCOUNT", kSwitchFilterAccount, 0}, {"MODULE", kSwitchFilterModule, 0}};
constexpr OrvikGrammarWord kFactActions[] = {{"COUNTROWS", kSwitchActionCountRows, 0},
                                          {"IGNORE", kSwitchActionIgnore, 0}};
constexpr OrvikGrammarElement kFactOptions[] = {
    kId,
    Text("NAME", kSlotName),
    Choice("STAGEDEF|SDEF", kStageDefs),
    Choice("SUPPRESSZEROCOSTS|SUPZC", kSuppress),
    Text("FORMAT", kSlotFormat),
    kMsgLimit,
    kOpId,
    Choice("FILTERTYPE|FLTTYPE", kFilterTypes),
    Number("CUBECONFIGID|CCID", kSlotCubeConfigId),
    Choice("FACTACTION", kFactActions),
    Text("FACTEXTERNALNAME|FACTEXTNAME", kSlotExternalName),
};
// After the method, COUNTROWS, STAGES, ATTRIBUTES and FILTERS may each appear once in this order,
// then the options.
constexpr OrvikGrammarPart kFactParts[] = {
    OneOf(kMethods, 1),   Optional(kCountRows), Optional(kStages),
    Optional(kAttributes), Optional(kFilters),  Options(kFactOptions),
};
// FACTGEN parses either as CLEAR alone or as the method form.
constexpr OrvikGrammarForm kFactForms[] = {Form(kClearParts), Form(kFactParts)};

// ---- APPLYATTRIBUTES and LIST --------------------------------------------------------------

constexpr OrvikGrammarElement kApplyOptions[] = {kMsgLimit, kOpId};
constexpr OrvikGrammarPart kApplyParts[] = {Options(kApplyOptions)};
constexpr OrvikGrammarForm kApplyForms[] = {Form(kApplyParts)};

// LIST's single form has zero parts, so the statement takes no operands.
constexpr OrvikGrammarForm kListForms[] = {{0, 0, nullptr}};

template <size_t N>
constexpr OrvikGrammarStatement Statement(const char* keywords, int code,
                                          const OrvikGrammarForm (&forms)[N])
{
    return {keywords, code, static_cast<int32_t>(N), forms};
}

// Each entry pairs the keyword spellings with the statement code the parser records in slot 1 of
// the statement record. ZELT, with code 0, is the procedure statement.
constexpr OrvikGrammarStatement kStatements[] = {
    Statement("ZELT", kStatementProc, kProcForms),
    Statement("LOAD|LO", kStatementLoad, kLoadForms),
    Statement("LIST|LI", kStatementList, kListForms),
    Statement("CALCULATE|CALC", kStatementCalculate, kCalcForms),
    Statement("QUERY|Q", kStatementQuery, kQueryForms),
    Statement("MODELVALIDATE|MODELVAL", kStatementValidate, kValidateForms),
    Statement("ATTRIBUTE|NUMERICATTRIBUTE|ATTR", kStatementAttribute, kAttrForms),
    Statement("STAGE", kStatementStage, kStageForms),
    Statement("DIMENSION|DIM", kStatementDimension, kDimForms),
    Statement("FACTGEN", kStatementFactGen, kFactForms),
    Statement("APPLYATTRIBUTES|APPLYATTRS", kStatementApplyAttributes, kApplyForms),
};

// The statement count comes from the table itself, so adding an entry to kStatements needs no
// other change here.
constexpr OrvikGrammar kGrammar = {"ZELT", static_cast<int32_t>(std::size(kStatements)), 0,
                                   kStatements};

} // namespace

const OrvikGrammar& ZeltGrammar() { return kGrammar; }

OrvikGrammarBlock* zeltprocg()
{
    // An allocation failure ends the step with 1016 and returns null; costproc then skips the
    // parse.
    auto* block = static_cast<OrvikGrammarBlock*>(HostBlock()->memory.alloc(sizeof(OrvikGrammarBlock)));
    if (!block) {
        HostBlock()->system.xexit(kStepCodeNoGrammarBlock);
        return nullptr;
    }
    // The zero fill leaves the routine words and the anchor null, which makes xsparse bind its
    // defaults.
    std::memset(block, 0, sizeof *block);
    block->format = ORVIK_GRAMMAR_FORMAT;
    block->grammar = &kGrammar;
    return block;
}

} // namespace proc
