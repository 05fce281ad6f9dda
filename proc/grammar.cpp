// The statement language of procedure ZELT, as declarative grammar data for the host's
// statement parser, and zeltprocg, which hands it over in a grammar control block.
#include "proc/frame.h"
#include "proc/host_access.h"

#include <cstring>
#include <iterator>

namespace proc {
namespace {

// ---- Element builders ----------------------------------------------------------------------

constexpr OrvikGrammarElement Value(const char* keywords, int slot, int type)
{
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
    return {ORVIK_ELEMENT_CHOICE, 0, 0, 0, 0, static_cast<int32_t>(N), keywords, words};
}
constexpr OrvikGrammarElement Flag(const char* keywords, int switchNumber)
{
    return {ORVIK_ELEMENT_FLAG, 0, 0, 0, switchNumber, 0, keywords, nullptr};
}
constexpr OrvikGrammarElement NumberList(const char* keywords, int slot)
{
    return {ORVIK_ELEMENT_NUMBER_LIST, slot, ORVIK_VALUE_NUMBER, 0, 0, 0, keywords, nullptr};
}
constexpr OrvikGrammarElement NumberItems(const char* keywords, int slot)
{
    return {ORVIK_ELEMENT_ITEM_LIST, slot, ORVIK_VALUE_NUMBER, 0, 0, 0, keywords, nullptr};
}
constexpr OrvikGrammarElement TextItems(const char* keywords, int slot, int maxLength)
{
    return {ORVIK_ELEMENT_ITEM_LIST, slot, ORVIK_VALUE_TEXT, maxLength, 0, 0, keywords, nullptr};
}
constexpr OrvikGrammarElement Positional(int slot)
{
    return {ORVIK_ELEMENT_POSITIONAL, slot, ORVIK_VALUE_TEXT, 0, 0, 0, nullptr, nullptr};
}
constexpr OrvikGrammarElement DataSet(const char* keywords, int slot)
{
    return {ORVIK_ELEMENT_DATASET, slot, ORVIK_VALUE_TEXT, 0, 0, 0, keywords, nullptr};
}

template <size_t N>
constexpr OrvikGrammarPart Options(const OrvikGrammarElement (&elements)[N], int minimum = 0)
{
    return {ORVIK_PART_OPTIONS, minimum, static_cast<int32_t>(N), 0, elements};
}
template <size_t N>
constexpr OrvikGrammarPart OneOf(const OrvikGrammarElement (&elements)[N], int minimum)
{
    return {ORVIK_PART_ONE, minimum, static_cast<int32_t>(N), 0, elements};
}
constexpr OrvikGrammarPart Optional(const OrvikGrammarElement& element)
{
    return {ORVIK_PART_ONE, 0, 1, 0, &element};
}
constexpr OrvikGrammarPart Required(const OrvikGrammarElement& element)
{
    return {ORVIK_PART_ONE, 1, 1, 0, &element};
}
template <size_t N>
constexpr OrvikGrammarForm Form(const OrvikGrammarPart (&parts)[N])
{
    return {static_cast<int32_t>(N), 0, parts};
}

constexpr int kTextItemMax = 128;
constexpr int kFilterItemMax = 32;

// ---- Shared elements -----------------------------------------------------------------------

constexpr OrvikGrammarElement kMsgLimit = Number("MSGLIMIT|MSGL", 13);
constexpr OrvikGrammarElement kOpId = Text("OPID", 5);
constexpr OrvikGrammarElement kId = Number("ID", 30);
constexpr OrvikGrammarElement kReference = Text("REFERENCE|REF", 31);
constexpr OrvikGrammarWord kYesNo[] = {{"YES", 31, 0}, {"NO", 33, 0}};
constexpr OrvikGrammarElement kRemove = Choice("REMOVE", kYesNo);

// ---- The procedure statement: ZELT ---------------------------------------------------------

constexpr OrvikGrammarWord kDiagnostics[] = {{"CALC", 22, 0}, {"QUERY", 23, 0}};
constexpr OrvikGrammarElement kProcOptions[] = {
    Text("CONNECTION|CON", 15), Choice("DIAGNOSTICS|DIAG", kDiagnostics),
    Text("USERID|UID", 18),     Text("PASSWORD|PW", 20),
    Text("DSN", 19),            Text("JARGS", 17),
};
constexpr OrvikGrammarPart kProcParts[] = {Options(kProcOptions)};
constexpr OrvikGrammarForm kProcForms[] = {Form(kProcParts)};

// ---- LOAD ----------------------------------------------------------------------------------

constexpr OrvikGrammarWord kDatabases[] = {{"MSSQL", 24, 0}, {"ORACLE", 25, 0}, {"MYSQL", 26, 0}};
constexpr OrvikGrammarElement kLoadOptions[] = {
    Text("MODEL|MOD", 9),          Number("MODELID|MODID", 9),
    Text("PERIOD|PER", 10),        Number("PERIODID|PERID", 10),
    Text("SCENARIO|SCE", 11),      Number("SCENARIOID|SCEID", 11),
    NumberList("MODELNUM", 16),    Choice("DATABASE|DBTYPE", kDatabases),
};
constexpr OrvikGrammarPart kLoadParts[] = {Options(kLoadOptions, 1)};
constexpr OrvikGrammarForm kLoadForms[] = {Form(kLoadParts)};

// ---- CALCULATE -----------------------------------------------------------------------------

constexpr OrvikGrammarWord kDriverRules[] = {{"ENABLE|ON", 27, 0}, {"DISABLE|OFF", 28, 0}};
constexpr OrvikGrammarElement kCalcOptions[] = {
    kMsgLimit, Number("DRIVERSEQLIMIT|DSL", 21), kOpId, Choice("DRIVERRULES|DRVRULES", kDriverRules),
};
constexpr OrvikGrammarPart kCalcParts[] = {Options(kCalcOptions)};
constexpr OrvikGrammarForm kCalcForms[] = {Form(kCalcParts)};

// ---- QUERY ---------------------------------------------------------------------------------

constexpr OrvikGrammarElement kQueryText = Positional(12);
constexpr OrvikGrammarElement kQueryOut = DataSet("OUT", 14);
constexpr OrvikGrammarPart kQueryParts[] = {Required(kQueryText), Optional(kQueryOut)};
constexpr OrvikGrammarForm kQueryForms[] = {Form(kQueryParts)};

// ---- MODELVALIDATE: the checks in this order, each at most once, then the options ----------

constexpr OrvikGrammarElement kCheckOverdriven = Flag("OVERDRIVENSOURCEACCOUNT|OVRDRVSRCACT", 1);
constexpr OrvikGrammarElement kCheckUnassigned = Flag("UNASSIGNEDACCOUNT|UASGNACT", 2);
constexpr OrvikGrammarElement kCheckZeroCost = Flag("ZEROCOSTACCOUNT|ZCOSTACT", 3);
constexpr OrvikGrammarElement kCheckEmptyAttr = Flag("EMPTYATTRIBUTE|EMPTYATTR", 4);
constexpr OrvikGrammarElement kCheckNegative = Flag("NEGATIVEDRIVERQUANTITYASSIGNMENT|NEGDRVQTYASGN", 5);
constexpr OrvikGrammarElement kValidateOptions[] = {kMsgLimit, kOpId};
constexpr OrvikGrammarPart kValidateParts[] = {
    Optional(kCheckOverdriven), Optional(kCheckUnassigned), Optional(kCheckZeroCost),
    Optional(kCheckEmptyAttr),  Optional(kCheckNegative),   Options(kValidateOptions),
};
constexpr OrvikGrammarForm kValidateForms[] = {Form(kValidateParts)};

// ---- Definitions: ATTRIBUTE, STAGE, DIMENSION ----------------------------------------------

constexpr OrvikGrammarElement kAttrName = Positional(22);
constexpr OrvikGrammarElement kAttrOptions[] = {kId, kRemove};
constexpr OrvikGrammarPart kAttrParts[] = {Required(kAttrName), Options(kAttrOptions)};
constexpr OrvikGrammarForm kAttrForms[] = {Form(kAttrParts)};

constexpr OrvikGrammarWord kStageTypes[] = {{"STAGE", 12, 0}, {"MODULE", 13, 0}};
constexpr OrvikGrammarWord kCostFlows[] = {{"IN", 14, 0}, {"OUT", 15, 0}};
constexpr OrvikGrammarElement kStageName = Positional(23);
constexpr OrvikGrammarElement kStageOptions[] = {
    kId, kReference, Choice("TYPE", kStageTypes), Choice("COSTFLOW", kCostFlows), kRemove,
};
constexpr OrvikGrammarPart kStageParts[] = {Required(kStageName), Options(kStageOptions)};
constexpr OrvikGrammarForm kStageForms[] = {Form(kStageParts)};

constexpr OrvikGrammarElement kDimName = Positional(24);
constexpr OrvikGrammarElement kDimOptions[] = {kId, kReference, Number("DIMLEVEL|LEVEL", 35), kRemove};
constexpr OrvikGrammarElement kDimMemberIds = NumberItems("DIMMEMIDS|MEMIDS", 28);
constexpr OrvikGrammarElement kDimMemberRefs = TextItems("DIMMEMREFS|MEMREFS|MEMBERS", 29, kTextItemMax);
constexpr OrvikGrammarPart kDimParts[] = {
    Required(kDimName), Options(kDimOptions), Optional(kDimMemberIds), Optional(kDimMemberRefs),
};
constexpr OrvikGrammarForm kDimForms[] = {Form(kDimParts)};

// ---- FACTGEN: CLEAR, or the method and its parts in a fixed order --------------------------

constexpr OrvikGrammarElement kClear = Flag("CLEAR", 6);
constexpr OrvikGrammarPart kClearParts[] = {Required(kClear)};

constexpr OrvikGrammarElement kMethods[] = {Flag("MSC", 7), Flag("SSC", 8), Flag("RC", 9), Flag("RCI", 10)};
constexpr OrvikGrammarElement kCountRows = Flag("COUNTROWS", 11);
constexpr OrvikGrammarElement kStages = TextItems("STAGES", 25, kTextItemMax);
constexpr OrvikGrammarElement kAttributes = TextItems("ATTRIBUTES|ATRIBS", 26, kTextItemMax);
constexpr OrvikGrammarElement kFilters = TextItems("FILTERS", 27, kFilterItemMax);
constexpr OrvikGrammarWord kStageDefs[] = {{"STAGES", 16, 0}, {"MODULES", 17, 0}};
constexpr OrvikGrammarWord kSuppress[] = {{"YES", 18, 0}, {"NO", 19, 0}};
constexpr OrvikGrammarWord kFilterTypes[] = {{"ACCOUNT", 20, 0}, {"MODULE", 21, 0}};
constexpr OrvikGrammarWord kFactActions[] = {{"COUNTROWS", 29, 0}, {"IGNORE", 30, 0}};
constexpr OrvikGrammarElement kFactOptions[] = {
    kId,
    Text("NAME", 36),
    Choice("STAGEDEF|SDEF", kStageDefs),
    Choice("SUPPRESSZEROCOSTS|SUPZC", kSuppress),
    Text("FORMAT", 39),
    kMsgLimit,
    kOpId,
    Choice("FILTERTYPE|FLTTYPE", kFilterTypes),
    Number("CUBECONFIGID|CCID", 41),
    Choice("FACTACTION", kFactActions),
    Text("FACTEXTERNALNAME|FACTEXTNAME", 42),
};
constexpr OrvikGrammarPart kFactParts[] = {
    OneOf(kMethods, 1),   Optional(kCountRows), Optional(kStages),
    Optional(kAttributes), Optional(kFilters),  Options(kFactOptions),
};
constexpr OrvikGrammarForm kFactForms[] = {Form(kClearParts), Form(kFactParts)};

// ---- APPLYATTRIBUTES and LIST --------------------------------------------------------------

constexpr OrvikGrammarElement kApplyOptions[] = {kMsgLimit, kOpId};
constexpr OrvikGrammarPart kApplyParts[] = {Options(kApplyOptions)};
constexpr OrvikGrammarForm kApplyForms[] = {Form(kApplyParts)};

constexpr OrvikGrammarForm kListForms[] = {{0, 0, nullptr}};

template <size_t N>
constexpr OrvikGrammarStatement Statement(const char* keywords, int code,
                                          const OrvikGrammarForm (&forms)[N])
{
    return {keywords, code, static_cast<int32_t>(N), forms};
}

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

constexpr OrvikGrammar kGrammar = {"ZELT", static_cast<int32_t>(std::size(kStatements)), 0,
                                   kStatements};

} // namespace

const OrvikGrammar& ZeltGrammar() { return kGrammar; }

OrvikGrammarBlock* zeltprocg()
{
    auto* block = static_cast<OrvikGrammarBlock*>(HostBlock()->memory.alloc(sizeof(OrvikGrammarBlock)));
    if (!block) {
        HostBlock()->system.xexit(kStepCodeNoGrammarBlock);
        return nullptr;
    }
    std::memset(block, 0, sizeof *block);
    block->format = ORVIK_GRAMMAR_FORMAT;
    block->grammar = &kGrammar;
    return block;
}

} // namespace proc
