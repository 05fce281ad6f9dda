// The row converters of the item families: accounts, external units, entered cost elements,
// flows, balance adjustments, the module hierarchy, drivers, attributes, attribute associations
// and the data of generated assignments.
#include "engine/io/loader.h"

#include "engine/db/attr_assoc_query.h"
#include "engine/db/model_query.h"
#include "engine/foundation/value_conversions.h"
#include "engine/io/load_steps.h"

#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

using loading::AddOnce;
using loading::ForEachRow;
using loading::ListedColumn;
using loading::PlanColumns;

namespace {

// The system marks of an item cover this many dimension positions.
constexpr long kMaxMemberPairs = 128;

// True when the property stands at any position of the list.
bool Lists(const CLoader::PropertyList& list, EProperty property)
{
    return std::find(list.begin(), list.end(), property) != list.end();
}

bool IsNull(const CCALCVariant& value) { return value.Type() == VT_NULL; }

// A variant read with its data type as a whole number; 0 for NULL and non-numbers.
long WholeNumber(const CCALCVariant& value)
{
    // Short, long and bool variants convert directly, and doubles go through DoubleToLong. NULL,
    // text and every other type give 0, so a NULL module id reads as module 0.
    switch (value.Type()) {
    case VT_SHORT:
    case VT_LONG:
    case VT_BOOL:
        return static_cast<long>(value);
    case VT_DOUBLE:
        return DoubleToLong(static_cast<double>(value));
    default:
        return 0;
    }
}

// A text column "unless NULL": the host hands a NULL text over as the empty text, so an empty
// text counts as NULL.
bool ReadText(CModel& model, CModelQuery& query, unsigned long column, std::wstring& text)
{
    // On NULL the text is left as it was; on an empty column it is set empty. Callers that need
    // the empty text for NULL pass a fresh string.
    if (query.IsNull(column))
        return false;
    text = query.GetWSTR(model, column);
    return !text.empty();
}

// The dimension members of an account or external unit from the pairs of columns behind the
// listed ones (property 1167). Each position gets member 1 unless the member column holds 2 or
// more and the system-mark column is not set; a set mark lists the position's dimension among
// those whose members the system assigns. The item's own system marks are cleared.
template <class Item>
void ReadMemberColumns(CModel& model, CModelQuery& query, size_t listed, Item& item)
{
    // The member pairs start at column `listed`, the column that 1167's own position would take,
    // so a row with k pairs has listed - 1 + 2k columns. Example: a list of 3 (1167 last) and 10
    // columns give (10 - 3 + 1) / 2 = 4 pairs, at columns 3/4, 5/6, 7/8 and 9/10. Too few columns
    // give 0 pairs.
    const long columns = static_cast<long>(query.GetColumnCount());
    const long pairs = std::max(0L, (columns - static_cast<long>(listed) + 1) / 2);
    std::vector<long>& members = item.ParentIdVector();
    // The vector is sized to this row's pairs, and every position is overwritten below.
    members.resize(static_cast<size_t>(pairs));
    const std::vector<long>& dimensions = model.m_vecDimensionIds;
    for (long i = 0; i < pairs; ++i) {
        // Positions 0 to 127 are written before the throw, and the vector already has its full
        // size.
        if (i >= kMaxMemberPairs)
            throw std::out_of_range("bitset");
        const unsigned long column = static_cast<unsigned long>(listed) + 2 * i;
        item.SystemFlags().reset(static_cast<size_t>(i));
        members[i] = 1;
        // A NULL member column reads as -1, which, like 0 and 1, leaves member 1.
        const long member = query.GetItemId(model, column, -1);
        // A set mark keeps member 1 and records the dimension at this position of the model's
        // dimension-id list, so the ids must be loaded first. Positions beyond that list record
        // nothing.
        if (query.GetBool(model, column + 1, false)) {
            if (static_cast<size_t>(i) < dimensions.size())
                AddOnce(model.m_vecSystemMemberDims, dimensions[i]);
        } else if (member >= 2) {
            members[i] = member;
        }
    }
}

// Reads every planned column of the current row into value, as GetVariant reads it with the
// property's data type, and hands it to apply. A double column is NULL exactly when it holds the
// null measure, so one read of the number serves for both.
template <class Apply>
void ForEachColumn(CModelQuery& query, const std::vector<ListedColumn>& columns,
                   CCALCVariant& value, Apply apply)
{
    // value is reused for every column, so apply must take what it needs during the call.
    for (const ListedColumn& c : columns) {
        if (c.type == eDtDouble) {
            double number = kNullMeasure;
            query.GetValue(c.column, &number);
            if (number == kNullMeasure)
                value = _vtNull;
            else
                value = number;
        } else {
            query.GetVariant(c.column, c.type, value);
        }
        apply(c.property, value);
    }
}

// Walks rows whose column 1 is an item id: finds the item in the map or makes it from the id
// and the further constructor arguments, hands every listed column to apply, and reads the
// member columns when 1167 is listed.
template <class Map, class Apply, class... Args>
unsigned long ProcessItems(CModel& model, Map& items, const CLoader::PropertyList& list,
                           CModelQuery& query, Apply apply, Args... args)
{
    // Column 1 is the id, so the plan starts at list position 1 and the id property itself is not
    // dispatched.
    const std::vector<ListedColumn> columns = PlanColumns(model, list, 1);
    const bool members = Lists(list, ePropDimensionMemberId);
    CCALCVariant value;
    return ForEachRow(query, [&] {
        model.Heartbeat(0);
        const long id = query.GetItemId(model, 1, 0);
        // An item already in the map is kept and updated. A new one is built from the id and the
        // same extra arguments on every row: the callers pass module -1 for accounts and unit cost
        // 0 for external units.
        auto& item = items.try_emplace(id, id, args...).first->second;
        ForEachColumn(query, columns, value,
                      [&](EProperty property, const CCALCVariant& v) { apply(item, property, v); });
        // list.size() is the column of the first member pair, which holds only because 1167 stands
        // last.
        if (members)
            ReadMemberColumns(model, query, list.size(), item);
    });
}

// The three kinds of flow differ in which source they look up and in what they do with the
// idle columns and the calculated quantity.
enum class FlowKind { Assignment, InternalCE, ExternalCE };

template <class Map, class Sources>
unsigned long ProcessFlows(CModel& model, Map& flows, const Sources& sources, FlowKind kind,
                           const CLoader::PropertyList& list, CModelQuery& query, bool keep)
{
    // Columns 1 and 2 are the source and destination, so the plan starts at position 2. External
    // cost elements take no idle cost, idle quantity or idle quantity UE. The source's driver is
    // needed only to skip rows (keep false) or to place an assignment's calculated quantity.
    const std::vector<ListedColumn> columns = PlanColumns(model, list, 2);
    const bool sideValues = kind != FlowKind::ExternalCE;
    const bool needSource = !keep || (kind == FlowKind::Assignment &&
                                      Lists(list, ePropDriverQuantityCalculated));
    CCALCVariant value;
    // The rows of one source usually come together: its driver is looked up once for them, and
    // a flow that sorts right after the previous one is inserted there.
    long lastSource = 0;
    const CDriver* driver = nullptr;
    bool looked = false;
    auto previous = flows.end();
    return ForEachRow(query, [&] {
        model.Heartbeat(0);
        const CAllocKey key(query.GetItemId(model, 1, 0), query.GetItemId(model, 2, 0));
        // The driver is looked up on the first row, and after that only when the source changes.
        // looked makes the first lookup happen even for source id 0.
        if (needSource && (!looked || key.m_nSrcId != lastSource)) {
            const auto source = sources.find(key.m_nSrcId);
            // A source that the map does not hold gives no driver, so its rows are kept even with
            // keep off.
            driver = source != sources.end() ? &source->second.Driver(model) : nullptr;
            lastSource = key.m_nSrcId;
            looked = true;
        }
        // The return ends only this row's lambda: ForEachRow has already counted the row, and
        // previous stays on the last flow stored.
        if (!keep && driver && driver->DoesGenAssignments())
            return;
        // hint is the position right after the previous flow. When the key sorts strictly between
        // the previous key and the one at hint, the hinted insert places it there. A duplicate of
        // the previous key, or any other key, takes the ordinary lookup.
        auto hint = previous == flows.end() ? flows.end() : std::next(previous);
        const bool follows = previous != flows.end() && previous->first < key &&
                             (hint == flows.end() || key < hint->first);
        const size_t before = flows.size();
        previous = follows ? flows.try_emplace(hint, key, nullptr, FixVarValue(0.0, 0.0),
                                               FixVarValue(0.0, 0.0))
                           : flows.try_emplace(key, nullptr, FixVarValue(0.0, 0.0),
                                               FixVarValue(0.0, 0.0))
                                 .first;
        // The hinted try_emplace returns no inserted flag, so a new flow is detected by the change
        // in the map's size.
        const bool added = flows.size() != before;
        CAllocation& flow = previous->second;
        ForEachColumn(query, columns, value, [&](EProperty property, const CCALCVariant& v) {
            switch (static_cast<int>(property)) {
            // Idle cost is set only for assignments and internal cost elements, and only when the
            // column is not NULL; otherwise an existing value is kept.
            case ePropIdleCost:
                if (sideValues && !IsNull(v))
                    flow.SetAssignedIdleCost(model, Null2Null(v), false);
                break;
            // Costs and user quantities are always written, with NULL going through Null2Zero.
            case ePropCostFixed:
                flow.Cost(eFixed, Null2Zero(v));
                break;
            case ePropCostVariable:
                flow.Cost(eVariable, Null2Zero(v));
                break;
            case ePropDriverQuantityFixed:
                flow.UserQuantity(eFixed, Null2Zero(v));
                break;
            case ePropDriverQuantityVariable:
                flow.UserQuantity(eVariable, Null2Zero(v));
                break;
            // A NULL weight leaves the flow's weight as it was; the same holds for allocated cost
            // below.
            case ePropDriverWeightFixed:
                if (!IsNull(v))
                    flow.Weight(model)[eFixed] = Null2One(v);
                break;
            case ePropDriverWeightVariable:
                if (!IsNull(v))
                    flow.Weight(model)[eVariable] = Null2One(v);
                break;
            case ePropAssignedIdleQuantity:
                // Null and 0 remove the entry, which a flow just made does not have.
                if (sideValues && !(added && IsNullOrZero(Null2Null(v))))
                    flow.SetAssignedIdleQty(model, Null2Null(v), false);
                break;
            // Only an assignment whose source driver has the sales-volume type takes the
            // calculated quantity as variable. Every other flow, and an assignment whose source
            // was not found, takes it as fixed.
            case ePropDriverQuantityCalculated: {
                const bool salesVolume = kind == FlowKind::Assignment && driver &&
                                         driver->DriverType() == eDriverSalesVolume;
                flow.CalculatedQuantity(salesVolume ? eVariable : eFixed, Null2Zero(v));
                break;
            }
            case ePropDriverQuantityBasic:
                flow.DriverQuantityBasic(Null2Zero(v));
                break;
            case ePropAllocatedCost:
                if (!IsNull(v))
                    flow.SetAllocatedCost(model, Null2Null(v), false);
                break;
            case ePropIdleDriverQuantityUE:
                if (sideValues && !IsNull(v))
                    flow.IdleQtyUE(model) = Null2Null(v);
                break;
            default:
                break;
            }
        });
    });
}

} // namespace

// ---- accounts and external units ----------------------------------------------------------------

unsigned long CLoader::ProcessAccounts2(const PropertyList& list, CModelQuery& query) const
{
    const auto apply = [&](CAccount& account, EProperty property, const CCALCVariant& v) {
        switch (static_cast<int>(property)) {
        case ePropEnteredCost:
            account.SetMeasure(eSrcEntered, Null2Zero(v));
            break;
        case ePropPrimaryAssignedCost:
            account.SetMeasure(eSrcAssigned, Null2Zero(v));
            break;
        case ePropCECost:
            account.SetMeasure(eSrcBOC, Null2Zero(v));
            break;
        case ePropRecipGivenAsgn:
            account.SetMeasure(eRecipAssigned, eRecipGiven, Null2Zero(v));
            break;
        case ePropRecipGivenCE:
            account.SetMeasure(eRecipBOC, eRecipGiven, Null2Zero(v));
            break;
        case ePropRecipRcvdAsgn:
            account.SetMeasure(eRecipAssigned, eRecipReceived, Null2Zero(v));
            break;
        case ePropRecipRcvdCE:
            account.SetMeasure(eRecipBOC, eRecipReceived, Null2Zero(v));
            break;
        case ePropModuleId:
            account.ModuleId(static_cast<EModule>(WholeNumber(v)));
            break;
        case ePropSoldQuantity:
            account.Sell(Null2Null(v));
            break;
        case ePropRevenue:
            account.Revenue(Null2Null(v));
            break;
        case ePropUserOutputQuantity:
            account.UserOutput(Null2Null(v));
            break;
        case ePropUserTotalDriverQuantity:
            account.UserTDQ(Null2Null(v));
            break;
        // Only a long variant sets the driver, so a NULL or non-long column keeps the driver the
        // account had.
        case ePropDriverId:
            if (v.Type() == VT_LONG)
                account.DriverId(m_model, static_cast<long>(v));
            break;
        case ePropAssignedIdleQuantity:
            account.SetAssignedIdleQuantity(m_model, Null2Null(v));
            break;
        case ePropTDQCalculated:
            account.TDQCalc(Null2Zero(v));
            break;
        case ePropAllocatedCost:
            account.SetAllocatedCostOut(Null2Null(v));
            break;
        case ePropReceivedAllocatedCost:
            account.SetAllocatedCostIn(Null2Null(v));
            break;
        // NULL and 0 leave the account's equation error unchanged; nothing here clears one.
        case ePropEqnError:
            if (!IsNull(v) && WholeNumber(v) != 0)
                account.SetEqnError(static_cast<EEqnError>(WholeNumber(v)));
            break;
        default:
            break;
        }
    };
    // New accounts start in module -1 until a listed module-id column sets their module.
    return ProcessItems(m_model, m_model.m_mapAccounts, list, query, apply,
                        static_cast<EModule>(-1));
}

unsigned long CLoader::ProcessExternalUnits(const PropertyList& list, CModelQuery& query) const
{
    const auto apply = [&](CExternalUnit& unit, EProperty property, const CCALCVariant& v) {
        switch (static_cast<int>(property)) {
        case ePropCECost:
            unit.AssignedCost(Null2Zero(v));
            break;
        case ePropUnitCost:
            unit.UnitCost(Null2Zero(v));
            break;
        case ePropDriverId:
            if (v.Type() == VT_LONG)
                unit.DriverId(m_model, static_cast<long>(v));
            break;
        case ePropTDQCalculated:
            unit.TDQCalc(Null2Zero(v));
            break;
        case ePropAllocatedCost:
            unit.AllocatedCostOut(Null2Null(v));
            break;
        default:
            break;
        }
    };
    // New external units start with unit cost 0.
    return ProcessItems(m_model, m_model.m_mapExtUnits, list, query, apply, 0.0);
}

unsigned long CLoader::ProcessElementMeasures(const PropertyList& list, CModelQuery& query) const
{
    // The destination account comes first; its entered cost elements add up.
    const auto apply = [](CAccount& account, EProperty property, const CCALCVariant& v) {
        // AddMeasure adds rather than sets, so rows of 100 and 50 for one account raise its
        // entered cost by 150 on top of what it held. Every other property is ignored.
        if (property == ePropCostFixed)
            account.AddMeasure(eSrcEntered, Null2Zero(v));
    };
    return ProcessItems(m_model, m_model.m_mapAccounts, list, query, apply,
                        static_cast<EModule>(-1));
}

// ---- flows -----------------------------------------------------------------------------------------

unsigned long CLoader::ProcessAssignments2(const PropertyList& list, CModelQuery& query,
                                           const bool keep) const
{
    // Assignments look up their source among the accounts.
    return ProcessFlows(m_model, m_model.m_mapAssignments, m_model.m_mapAccounts,
                        FlowKind::Assignment, list, query, keep);
}

unsigned long CLoader::ProcessIBOC(const PropertyList& list, CModelQuery& query,
                                   const bool keep) const
{
    // Internal cost elements also look up their source among the accounts.
    return ProcessFlows(m_model, m_model.m_mapIBOCs, m_model.m_mapAccounts, FlowKind::InternalCE,
                        list, query, keep);
}

unsigned long CLoader::ProcessXBOC(const PropertyList& list, CModelQuery& query,
                                   const bool keep) const
{
    // External cost elements look up their source among the external units.
    return ProcessFlows(m_model, m_model.m_mapXBOCs, m_model.m_mapExtUnits, FlowKind::ExternalCE,
                        list, query, keep);
}

// ---- balance adjustments ------------------------------------------------------------------------

unsigned long CLoader::ProcessBalanceAdjustments(const PropertyList& list,
                                                 CModelQuery& query) const
{
    // The column of a listed property; 0 (no column: the value 0) when it is not listed.
    const auto columnOf = [&](EProperty property) -> unsigned long {
        const auto it = std::find(list.begin(), list.end(), property);
        // Example: a source id at list position 0 gives column 1.
        return it == list.end() ? 0 : static_cast<unsigned long>(it - list.begin() + 1);
    };
    const auto read = [&](unsigned long column) {
        // A key column that is not listed reads as 0, so all rows share 0 on that side of the key.
        return column == 0 ? 0 : query.GetItemId(m_model, column, 0);
    };
    const unsigned long sourceColumn = columnOf(ePropSourceId);
    const unsigned long destinationColumn = columnOf(ePropDestinationId);
    // The id is read only when the key is new; a later row with the same key keeps the first id.
    const unsigned long idColumn = columnOf(ePropId);
    return ForEachRow(query, [&] {
        const BalAdjKey key(read(sourceColumn), read(destinationColumn));
        auto it = m_model.m_mapBalAdjs.find(key);
        if (it == m_model.m_mapBalAdjs.end())
            it = m_model.m_mapBalAdjs.emplace(key, CBalanceAdjustment(read(idColumn))).first;
        CBalanceAdjustment& adjustment = it->second;
        // A zero cost is no cost: the record keeps what it had.
        const auto setCost = [&](double cost, EItemType type, bool cyclic) {
            if (cost == 0.0)
                return;
            // When several costs are non-zero, the last listed one wins, together with its type.
            // Example: primary assigned 0 and CE cost 30 give cost 30 of type IBOC. The cyclic
            // mark is set here but never cleared.
            adjustment.SetCost(cost);
            adjustment.SetBAItemType(type);
            if (cyclic)
                adjustment.SetIsCyclic(true);
        };
        // The dispatch starts at position 2, so properties at positions 0 and 1 are used only
        // through columnOf as key or id columns.
        for (size_t p = 2; p < list.size(); ++p) {
            const unsigned long column = static_cast<unsigned long>(p + 1);
            switch (static_cast<int>(list[p])) {
            case ePropPrimaryAssignedCost:
                setCost(query.GetDouble(m_model, column, 0.0), eItemAssignment, false);
                break;
            case ePropCECost:
                setCost(query.GetDouble(m_model, column, 0.0), eItemIBOC, false);
                break;
            case ePropRecipRcvdAsgn:
                setCost(query.GetDouble(m_model, column, 0.0), eItemAssignment, true);
                break;
            case ePropRecipRcvdCE:
                setCost(query.GetDouble(m_model, column, 0.0), eItemIBOC, true);
                break;
            case ePropParentId:
                adjustment.SetParentId(query.GetItemId(m_model, column, 0));
                break;
            case ePropAllocatedCost:
            case ePropReceivedAllocatedCost:
                // Both allocated columns set the one allocated cost, so the later listed one wins.
                // A NULL column reads as 0.
                adjustment.SetAllocatedCost(query.GetDouble(m_model, column, 0.0));
                break;
            default:
                break;
            }
        }
        // Runs after every row, so each record touched ends with its new and modified marks
        // cleared.
        adjustment.ClearFlags();
    });
}

// ---- module hierarchy, drivers, attributes --------------------------------------------------------

unsigned long CLoader::ProcessDimViewHierarchy(CModelQuery& query) const
{
    return ForEachRow(query, [&] {
        m_model.Heartbeat(0);
        // Column 1 is the item, column 2 its type and column 3 its parent.
        const long item = query.GetItemId(m_model, 1, 0);
        const EItemType type = query.GetItemType(m_model, 2, static_cast<EItemType>(-1));
        const long parent = query.GetItemId(m_model, 3, 0);
        // The parent center is made for every row, including a balance-adjustment row, which then
        // adds no child.
        CCenter& center =
            m_model.m_mapCenters.try_emplace(parent, parent, static_cast<EModule>(-1))
                .first->second;
        if (type == eItemBalanceAdj)
            return;
        // Every other row counts as a child, including rows of types that add no parent below.
        center.AddChild();
        switch (static_cast<int>(type)) {
        case 3:
            // Items missing from their maps are made here with the same defaults the converters
            // use: module -1 and unit cost 0.
            m_model.m_mapAccounts.try_emplace(item, item, static_cast<EModule>(-1))
                .first->second.AddParent(parent);
            break;
        case 13:
            m_model.m_mapExtUnits.try_emplace(item, item, 0.0).first->second.AddParent(parent);
            break;
        case 1:
        case 2:
            m_model.m_mapCenters.try_emplace(item, item, static_cast<EModule>(-1))
                .first->second.AddParent(parent);
            break;
        default:
            break;
        }
    });
}

unsigned long CLoader::ProcessDrivers2(CModelQuery& query) const
{
    // Driver rows have fixed columns 1 to 15, independent of any property list. Flags are small
    // ids read as nonzero, and texts are empty when NULL or empty.
    const auto flag = [&](unsigned long column) {
        return query.GetSmallItemId(m_model, column, 0) != 0;
    };
    const auto small = [&](unsigned long column) {
        return static_cast<long>(query.GetSmallItemId(m_model, column, 0));
    };
    const auto text = [&](unsigned long column) {
        std::wstring value;
        ReadText(m_model, query, column, value);
        return value;
    };
    return ForEachRow(query, [&] {
        m_model.Heartbeat(0);
        const long id = query.GetItemId(m_model, 1, 0);
        // The first row of an id wins; later rows with the same id are counted and passed over.
        if (m_model.m_mapDrivers.count(id) != 0)
            return;
        // Column 13 is read as a bool and gives quantity type 1 or 0. Column 2, the name, is read
        // as GetWSTR returns it, without ReadText.
        m_model.m_mapDrivers.try_emplace(
            id, id, query.GetWSTR(m_model, 2),
            static_cast<EDriverType>(query.GetItemId(m_model, 3, 0)), flag(4), flag(5), flag(6),
            text(7), small(8), static_cast<EProperty>(small(9)),
            static_cast<EProperty>(small(10)), static_cast<EIdleQuantity>(small(11)), flag(12),
            static_cast<EDriverQuantityType>(query.GetBool(m_model, 13, false) ? 1 : 0),
            flag(14), text(15));
    });
}

unsigned long CLoader::ProcessAttribute(const PropertyList& list, CModelQuery& query) const
{
    return ForEachRow(query, [&] {
        m_model.Heartbeat(0);
        const long id = query.GetItemId(m_model, 1, 0);
        const long parent = query.GetItemId(m_model, 2, 0);
        const EAttributeType type =
            query.GetAttributeType(m_model, 3, static_cast<EItemType>(-1));
        // Rows of other attribute types are passed over but still counted.
        if (type != eAttrBoolean && type != eAttrText && type != eAttrDouble)
            return;
        std::wstring name, reference, formula, text;
        CAttrValue defaultValue(type);
        // Positions 0 to 2 are the id, parent and type columns, so the dispatch starts at position
        // 3.
        for (size_t p = 3; p < list.size(); ++p) {
            const unsigned long column = static_cast<unsigned long>(p + 1);
            switch (static_cast<int>(list[p])) {
            case ePropName:
                // A NULL or empty name stays empty. The reference below is read as GetWSTR returns
                // it.
                ReadText(m_model, query, column, name);
                break;
            case ePropReference:
                reference = query.GetWSTR(m_model, column);
                break;
            // The formula is read as long text, and only when the column is not NULL.
            case ePropFormula:
                if (!query.IsNull(column))
                    formula = query.GetNText(m_model, column);
                break;
            case ePropDefaultValue:
                // An empty or NULL default leaves the empty value of the attribute's type.
                // Otherwise the text is converted to that type with ChangeTo.
                if (ReadText(m_model, query, column, text)) {
                    defaultValue = text;
                    defaultValue.ChangeTo(type);
                }
                break;
            default:
                break;
            }
        }
        // An id already in the map keeps its definition, and this row is dropped.
        m_model.m_mapAttributes.try_emplace(id, id, parent, name, reference, type, formula,
                                            defaultValue);
    });
}

// ---- attribute associations ---------------------------------------------------------------------

unsigned long CLoader::ProcessAttriAssoc(CAttrAssocQuery& query) const
{
    constexpr EAttributeType kMemberValue = static_cast<EAttributeType>(29);
    const EItemType none = static_cast<EItemType>(-1);
    std::set<long> seen;
    const unsigned long rows = ForEachRow(query, [&] {
        // The columns are fixed: 1 item, 2 item type, 3 attribute, 4 attribute type, 5 text value,
        // 6 number value and 7 member.
        const long item = query.GetItemId(m_model, 1, 0);
        const long attribute = query.GetItemId(m_model, 3, 0);
        const long member = query.GetItemId(m_model, 7, 0);
        const EItemType itemType = query.GetItemType(m_model, 2, none);
        const EAttributeType attrType =
            static_cast<EAttributeType>(query.GetItemType(m_model, 4, none));
        CAttrValue value(eAttrInteger);
        // A member-value row takes the member id itself as its value and needs no attribute
        // definition.
        if (attrType == kMemberValue) {
            value = member;
        } else {
            // A value takes its type from its attribute: without the attribute there is no
            // value to build, and the row is passed over.
            const auto definition = m_model.m_mapAttributes.find(attribute);
            if (definition == m_model.m_mapAttributes.end())
                return;
            const EAttributeType type = definition->second.AttrType();
            value = CAttrValue(type);
            const std::wstring text = query.GetWSTR(m_model, 5);
            // Types other than double, text and boolean keep the empty value of their type.
            // Booleans compare the text exactly, so "1", "yes" and "true" are true, while "Yes" or
            // "TRUE" are false.
            if (type == eAttrDouble)
                value = query.GetDouble(m_model, 6, 0.0);
            else if (type == eAttrText)
                value = text;
            else if (type == eAttrBoolean)
                value = text == L"1" || text == L"yes" || text == L"true";
            value.SetCalculated(definition->second.IsCalculated());
        }
        // A key already held keeps its value, but its modified and evaluated marks are cleared
        // either way.
        CAttrValue& stored =
            m_model.m_mapAttrValues.try_emplace(CAttrAssocKey(item, attribute), value)
                .first->second;
        stored.SetModified(false);
        stored.SetEvaluated(false);
        // Only the attributes of stored rows are marked below; rows that were passed over mark
        // nothing.
        seen.insert(attribute);

        // A member item must already be held, so dimension members load first; otherwise nothing
        // about its dimension is recorded.
        if (itemType == eItemDimMember) {
            const auto it = m_model.m_mapDimMembers.find(item);
            if (it != m_model.m_mapDimMembers.end()) {
                const long dimension = it->second.DimensionId();
                AddOnce(m_model.m_vecAttrDimensions, dimension);
                // With the member-value type, the attribute id, not the dimension id, is added to
                // the system-member list.
                if (attrType == kMemberValue)
                    AddOnce(m_model.m_vecSystemMemberDims, attribute);
                m_model.m_setDimAttributes.insert({dimension, attribute});
            }
        }
    });
    // The marks are set after all rows, so an exception during the rows leaves every attribute
    // unmarked. An attribute the map does not hold, as a member-value row may have, gets no mark.
    for (long attribute : seen) {
        const auto it = m_model.m_mapAttributes.find(attribute);
        if (it != m_model.m_mapAttributes.end())
            it->second.SetAssociationsLoaded(true);
    }
    return rows;
}

// ---- generated assignments ----------------------------------------------------------------------

unsigned long CLoader::ProcessGenAssignId(CModelQuery& query) const
{
    return ForEachRow(query, [&] {
        m_model.Heartbeat(0);
        const long id = query.GetItemId(m_model, 1, 0);
        const CAllocKey key(query.GetItemId(m_model, 2, 0), query.GetItemId(m_model, 3, 0));
        // try_emplace keeps the first id of a key, so later rows with the same source and
        // destination are ignored.
        m_model.m_mapGenAsgnIds.try_emplace(key, id);
    });
}

unsigned long CLoader::ProcessGenAssignUserValues(CModelQuery& query) const
{
    return ForEachRow(query, [&] {
        m_model.Heartbeat(0);
        const CAllocKey key(query.GetItemId(m_model, 1, 0), query.GetItemId(m_model, 2, 0));
        const auto read = [&](unsigned long column) {
            // A NULL column reads as the null measure.
            return query.GetDouble(m_model, column, kNullMeasure);
        };
        AsgnUserVal values;
        values.m_dFixedQty = read(3);
        values.m_dVariableQty = read(4);
        values.m_dFixedWeight = read(5);
        values.m_dVariableWeight = read(6);
        values.m_dIdleQtyUE = read(7);
        values.m_dAllocatedCost = read(8);
        // Assignment through operator[] makes the last row of a key win.
        m_model.m_mapGenAsgnUserVals[key] = values;
    });
}
