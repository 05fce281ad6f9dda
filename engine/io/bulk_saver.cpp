/*
 * Writes the in-memory model to the database through bulk insert and bulk update operations: items
 * with their system dimension members, flows carrying a mark, generated flows, cycles, attribute
 * associations, balance adjustments, contribution rows and the stage dimension. Each pass opens an
 * operation through the factory inside a guard that ends it on every exit, sets a row's columns,
 * calls Insert per row and commits once; most rows also carry the model's period and scenario.
 * Flow updates write only marked flows that no driver generates and clear the mark, while
 * InsertGenerated writes the generated flows whole with stored or newly drawn ids. PutAttrAssoc
 * updates calculated user values, deletes the system-generated rows and inserts them anew, in that
 * order; balance adjustments are inserted when new, updated otherwise, and deleted in batches once
 * their flow is gone.
 */
#include "engine/io/bulk_saver.h"

#include "engine/db/bulk_ops.h"
#include "engine/db/explicit_query.h"
#include "engine/db/take_a_number.h"
#include "engine/foundation/eqn_error_codes.h"
#include "engine/foundation/log.h"
#include "engine/formula/equation_adaptor.h"
#include "engine/model/cost_path.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace {

// The number group from which new ids for generated flows, balance adjustments and the stage
// dimension and its members are drawn.
const wchar_t kIdGroup[] = L"ItemId";

// The system marks an item holds, one per dimension index.
constexpr int kMarks = 128;

// Bulk operations end through the factory, also when a row or the commit throws (an update's
// temporary table is dropped only then).
struct EndInsert {
    // Deleter of the insert guard, so the factory ends the operation even when a row or the commit
    // throws.
    void operator()(CBulkIns* op) const { CBulkOpFactory::EndBulkInsertOp(op); }
};
struct EndUpdate {
    void operator()(CBulkUpd* op) const { CBulkOpFactory::EndBulkUpdateOp(op); }
};
using InsertGuard = std::unique_ptr<CBulkIns, EndInsert>;
using UpdateGuard = std::unique_ptr<CBulkUpd, EndUpdate>;

// The guard owns the operation before OpenAll, so a throwing OpenAll still ends it.
InsertGuard BeginInsert(CModel& model, EItemType type)
{
    InsertGuard op(CBulkOpFactory::BeginBulkInsertOp(model, type));
    op->OpenAll(nullptr);
    return op;
}

// As BeginInsert, with the columns and dimensions that the update writes.
UpdateGuard BeginUpdate(CModel& model, EItemType type, const std::vector<EProperty>& props,
                        const std::vector<long>& dims)
{
    UpdateGuard op(CBulkOpFactory::BeginBulkUpdateOp(model, type, props, dims));
    op->OpenAll(nullptr);
    return op;
}

// The item's value of a property by the property's data type: small integers (and type 10
// where the kind has it) as short, integers as long, doubles as double; any other type is not
// written.
enum class ShortKinds { SmallAndError, Small, None };

// The short kinds are chosen at compile time: items write small integers and type 10, balance
// adjustments only small integers, and flows neither.
template <ShortKinds shorts, class Item>
void WriteByType(CBulkIns& op, const CModel& model, const Item& item, EProperty property,
                 EDataType type)
{
    switch (type) {
    // The error type is written as a short only for items.
    case eDtError:
        if constexpr (shorts == ShortKinds::SmallAndError)
            op.SetProp(property, item.PropShort(model, property));
        break;
    case eDtSmallInt:
        if constexpr (shorts != ShortKinds::None)
            op.SetProp(property, item.PropShort(model, property));
        break;
    case eDtInteger:
        op.SetProp(property, item.PropInt(model, property));
        break;
    case eDtDouble:
        op.SetProp(property, item.Prop(model, property));
        break;
    default:
        break;
    }
}

// Which mark of a flow a flow update writes.
enum class FlowMark { FixedOverride, VariableOverride, Changed };

// Fixed overrides take precedence over variable ones: a list holding both quantities writes only
// flows whose fixed quantity is overridden; a list with neither writes changed flows.
FlowMark ChooseMark(const std::vector<EProperty>& props)
{
    const auto has = [&props](EProperty id) {
        return std::find(props.begin(), props.end(), id) != props.end();
    };
    if (has(ePropDriverQuantityFixed))
        return FlowMark::FixedOverride;
    if (has(ePropDriverQuantityVariable))
        return FlowMark::VariableOverride;
    return FlowMark::Changed;
}

bool HasMark(const CAllocation& flow, FlowMark mark)
{
    switch (mark) {
    case FlowMark::FixedOverride: return flow.IsFixedQtyOverridden();
    case FlowMark::VariableOverride: return flow.IsVarQtyOverridden();
    case FlowMark::Changed: return flow.IsChanged();
    }
    // Reached only for a value outside the three marks.
    return false;
}

void ClearMark(CAllocation& flow, FlowMark mark)
{
    switch (mark) {
    case FlowMark::FixedOverride: flow.SetFixedQtyOverridden(false); break;
    case FlowMark::VariableOverride: flow.SetVarQtyOverridden(false); break;
    case FlowMark::Changed: flow.SetChanged(false); break;
    }
}

// A flow of a sales-volume driver, or with driver rules of a rule driver, is generated.
bool IsGenerated(const CDriver& driver, bool rules)
{
    // A sales-volume driver always generates its flows; a rule-based driver does so only when
    // rules is set.
    return driver.DriverType() == eDriverSalesVolume || (driver.IsRuleBased() && rules);
}

// The driver of a flow's source account (the unknown driver for a source the model lacks) or
// of its source external unit (the cost-element driver).
struct AccountDriver {
    // Held by reference, so the functor must not outlive the model.
    const CModel& model;
    const CDriver& operator()(const CAllocation& flow) const
    {
        // A source id missing from the accounts falls back to the shared unknown driver, so a flow
        // never lacks a driver.
        const auto source = model.m_mapAccounts.find(flow.SrcId());
        return source != model.m_mapAccounts.end() ? source->second.Driver(model)
                                                   : CDriver::s_unknownDriver;
    }
};
struct UnitDriver {
    const CModel& model;
    const CDriver& operator()(const CAllocation& flow) const
    {
        // A source missing from the external units falls back to the cost-element driver.
        const auto source = model.m_mapExtUnits.find(flow.SrcId());
        return source != model.m_mapExtUnits.end() ? source->second.Driver(model)
                                                   : CDriver::s_BOCDriver;
    }
};

void SetPeriod(CBulkIns& op, const CModel& model)
{
    // Rows of the model's period and scenario, written per row.
    op.SetProp(ePropPeriodId, model.m_nPeriod);
    op.SetProp(ePropScenarioId, model.m_nScenario);
}

// A double attribute value as stored: an encoded equation error becomes 0.
double StoredNumber(double value)
{
    // An encoded equation error is written as 0 rather than stored as the tiny encoded value.
    return InEqnErrorBand(value) ? 0.0 : value;
}

} // namespace

// A dimension column of the item updates: the dimension and its index in the items' member
// vectors and system marks.
struct CBulkSaver::DimColumn {
    // The dimension's id, written as the column's dimension.
    long dimension;
    // Position in the item's parent ids and in its system marks.
    int index;
};

// Data types parallel to props: entry i is the data type of props[i], which the writers index
// together.
std::vector<EDataType> CBulkSaver::DataTypes(const PropertyList& props) const
{
    std::vector<EDataType> types;
    types.reserve(props.size());
    for (EProperty p : props)
        types.push_back(m_model.m_oPropMngr.Property(p).DataType());
    return types;
}

// Follows the order of the model's system member dimensions and skips a dimension the model's
// dimension map lacks.
std::vector<CBulkSaver::DimColumn> CBulkSaver::SystemDimColumns() const
{
    std::vector<DimColumn> columns;
    for (long dimension : m_model.m_vecSystemMemberDims) {
        const auto found = m_model.m_mapDimensions.find(dimension);
        if (found != m_model.m_mapDimensions.end())
            columns.push_back({dimension, found->second.Index()});
    }
    return columns;
}

// ---- items ------------------------------------------------------------------------------------------

template <class Map>
void CBulkSaver::UpdateItems(const Map& items, EItemType type, const PropertyList& props,
                             bool withDimensions, const char* scope, const char* unit)
{
    // Times the pass; the count of written items is added at its end.
    CBenchmark bench(std::string(scope), false);
    const std::vector<EDataType> types = DataTypes(props);
    const std::vector<DimColumn> columns =
        withDimensions ? SystemDimColumns() : std::vector<DimColumn>();
    std::vector<long> dims;
    for (const DimColumn& column : columns)
        dims.push_back(column.dimension);
    UpdateGuard op = BeginUpdate(m_model, type, props, dims);
    unsigned long count = 0;
    for (const auto& [id, item] : items) {
        // Center 0 stands for the top of the module hierarchy; it is no stored item.
        if (type == eItemCenter && id == 0)
            continue;
        for (size_t i = 0; i < props.size(); ++i) {
            const EProperty p = props[i];
            // The equation error status is written only when nonzero; status 0 is written as NULL.
            if (p == ePropEqnError) {
                const short status = item.PropShort(m_model, p);
                if (status != 0)
                    op->SetProp(p, status);
                else
                    op->SetPropNull(p);
                continue;
            }
            WriteByType<ShortKinds::SmallAndError>(*op, m_model, item, p, types[i]);
        }
        // The dimension block is compiled only for maps of items other than centers; centers are
        // also saved without dimensions.
        if constexpr (!std::is_same_v<typename Map::mapped_type, CCenter>) {
            for (const DimColumn& column : columns) {
                // The system marks hold kMarks entries, so an index outside 0 to 127 throws before
                // testing a mark; the guard then ends the update.
                if (column.index < 0 || column.index >= kMarks)
                    throw std::out_of_range("bitset");
                const std::vector<long>& members = item.ParentIdVector();
                const auto position = static_cast<size_t>(column.index);
                // An item with fewer parent ids than the column's index reads member 0.
                const long member = position < members.size() ? members[position] : 0;
                // Members 0 and 1 are written as a NULL dimension marked as system; for example an
                // item with two parent ids and a column at index 5 gets member 0 and so a NULL.
                if (member < 2) {
                    op->SetDimNull(column.dimension);
                    op->SetIsSystem(column.dimension, true);
                } else {
                    op->SetDim(column.dimension, member);
                    op->SetIsSystem(column.dimension, item.SystemFlags().test(position));
                }
            }
        }
        // Every item that reaches here is written and counted.
        op->Insert();
        ++count;
    }
    op->Commit(true);
    // Ends the update before the count is recorded, so the end falls within the timing.
    op.reset();
    bench.SetCount(static_cast<double>(count), unit);
}

void CBulkSaver::PutAccounts(const PropertyList& props)
{
    UpdateItems(m_model.m_mapAccounts, eItemAccount, props, true, "Account", "accounts");
}

void CBulkSaver::PutExternalUnits(const PropertyList& props)
{
    UpdateItems(m_model.m_mapExtUnits, eItemExternalUnit, props, true, "ExternalUnit",
                "externalUnits");
}

void CBulkSaver::PutCenters(const PropertyList& props)
{
    // Centers are saved without dimension columns.
    UpdateItems(m_model.m_mapCenters, eItemCenter, props, false, "Center", "centers");
}

// ---- flows ------------------------------------------------------------------------------------------

template <class Map, class DriverOf>
void CBulkSaver::UpdateFlows(Map& flows, EItemType type, const PropertyList& props, bool rules,
                             const char* scope, const char* unit, DriverOf driverOf)
{
    CBenchmark bench(std::string(scope), false);
    const std::vector<EDataType> types = DataTypes(props);
    // Flow updates carry no dimension columns.
    UpdateGuard op = BeginUpdate(m_model, type, props, {});
    const FlowMark mark = ChooseMark(props);
    unsigned long count = 0;
    // The flows are not const because their mark is cleared after writing.
    for (auto& [key, flow] : flows) {
        // Generated flows are written by InsertGenerated instead; a flow without the chosen mark
        // has nothing to save.
        if (IsGenerated(driverOf(flow), rules) || !HasMark(flow, mark))
            continue;
        for (size_t i = 0; i < props.size(); ++i)
            WriteByType<ShortKinds::None>(*op, m_model, flow, props[i], types[i]);
        op->Insert();
        ++count;
        // Cleared once the row is queued, so the next save does not write the flow again.
        ClearMark(flow, mark);
    }
    op->Commit(true);
    op.reset();
    bench.SetCount(static_cast<double>(count), unit);
}

void CBulkSaver::PutAssignments2(const PropertyList& props, const bool rules)
{
    UpdateFlows(m_model.m_mapAssignments, eItemAssignment, props, rules, "Assignment",
                "assignment", AccountDriver{m_model});
}

void CBulkSaver::PutIBOC(const PropertyList& props, const bool rules)
{
    // Internal flows take their driver from the source account, as assignments do.
    UpdateFlows(m_model.m_mapIBOCs, eItemIBOC, props, rules, "InternalCE", "internalCE",
                AccountDriver{m_model});
}

void CBulkSaver::PutXBOC(const PropertyList& props, const bool rules)
{
    // External flows take their driver from the source external unit.
    UpdateFlows(m_model.m_mapXBOCs, eItemXBOC, props, rules, "ExternalCE", "externalCE",
                UnitDriver{m_model});
}

template <class Map, class DriverOf>
unsigned long CBulkSaver::InsertGenerated(Map& flows, EItemType type, bool rules,
                                          DriverOf driverOf)
{
    // An empty map opens no operation and writes nothing.
    if (flows.empty())
        return 0;
    cTakeANumber allocator;
    InsertGuard op = BeginInsert(m_model, type);
    unsigned long count = 0;
    for (auto& [key, flow] : flows) {
        const CDriver& driver = driverOf(flow);
        if (!IsGenerated(driver, rules))
            continue;
        // A flow whose key already has a generated id keeps it; otherwise a new id is drawn from
        // the number group.
        const auto stored = m_model.m_mapGenAsgnIds.find(key);
        const long id = stored != m_model.m_mapGenAsgnIds.end()
                            ? stored->second
                            : allocator.GetANumber(m_model.m_nModel, kIdGroup);
        SetPeriod(*op, m_model);
        op->SetProp(ePropId, id);
        op->SetProp(ePropSourceId, key.m_nSrcId);
        op->SetProp(ePropDestinationId, key.m_nDestId);
        // The item type is written as a short in the type column.
        op->SetProp(ePropType, static_cast<short>(type));
        // Costs and the basic and calculated driver quantities are written for every generated
        // flow.
        for (EProperty p : {ePropCostFixed, ePropCostVariable, ePropDriverQuantityBasic,
                            ePropDriverQuantityCalculated})
            op->SetProp(p, flow.Prop(m_model, p));
        // A rule-based driver writes the user quantities, and their weights, only for the kinds of
        // quantity it allows.
        if (driver.IsRuleBased()) {
            const FixVarValue& user = flow.UserQuantity();
            if (driver.AllowsFixedQuantities()) {
                op->SetProp(ePropDriverQuantityFixed, user[eFixed]);
                if (driver.AllowsWeightedQuantities())
                    op->SetProp(ePropDriverWeightFixed, flow.Weight(m_model)[eFixed]);
            }
            if (driver.AllowsVariableQuantities()) {
                op->SetProp(ePropDriverQuantityVariable, user[eVariable]);
                if (driver.AllowsWeightedQuantities())
                    op->SetProp(ePropDriverWeightVariable, flow.Weight(m_model)[eVariable]);
            }
            const int idle = static_cast<int>(driver.IdleFlowMethod());
            // Only idle flow methods 1 and 2 write the idle quantity.
            if (idle == 1 || idle == 2)
                op->SetProp(ePropIdleDriverQuantityUE, flow.IdleQtyUE(m_model));
            // The allocated cost is written only when the driver lets the user allocate cost.
            if (driver.UserAllocatedCost())
                op->SetProp(ePropAllocatedCost, flow.AllocatedCost(m_model));
        } else {
            // Other generated flows write only the variable user quantity.
            op->SetProp(ePropDriverQuantityVariable, flow.UserQuantity()[eVariable]);
        }
        op->Insert();
        // The flow no longer counts as changed once its row is queued.
        flow.SetChanged(false);
        ++count;
    }
    // Committed here; the guard ends the insert on return.
    op->Commit(true);
    return count;
}

unsigned long CBulkSaver::PutGenAssignments(const bool rules)
{
    return InsertGenerated(m_model.m_mapAssignments, eItemAssignment, rules,
                           AccountDriver{m_model});
}

unsigned long CBulkSaver::PutGenIBOC(const bool rules)
{
    return InsertGenerated(m_model.m_mapIBOCs, eItemIBOC, rules, AccountDriver{m_model});
}

unsigned long CBulkSaver::PutGenXBOC(const bool rules)
{
    return InsertGenerated(m_model.m_mapXBOCs, eItemXBOC, rules, UnitDriver{m_model});
}

void CBulkSaver::DeleteGenAssignments(const bool rules)
{
    CBenchmark bench(std::string("Delete Generated Assignments"), true);
    // The keys of every flow that a sales-volume (or, with rules, a rule) driver's source has in
    // any period were read before the save: without one, no flow of this period qualifies and
    // the table is not touched (the deletion would examine every flow of the period to delete
    // none).
    if (m_model.m_oState.GenAssignIdLoaded() && m_model.m_mapGenAsgnIds.empty())
        return;
    CExplicitQuery query;
    query.DeleteGenAssignments(m_model, rules);
}

// ---- cycles -----------------------------------------------------------------------------------------

void CBulkSaver::DeleteAllCycles2()
{
    CBenchmark bench(std::string("Delete All Cycles"), true);
    CModelQuery query;
    query.OpenDelete2(m_model, eItemCycle, {}, true);
}

void CBulkSaver::PutCycles2()
{
    CBenchmark bench(std::string("Save Cycles"), false);
    // Without cycles no operation is opened.
    if (m_model.m_mapCycles.empty())
        return;
    InsertGuard op = BeginInsert(m_model, eItemCycle);
    // One row per account of each cycle, with the cycle's handle as id: cycle 7 with accounts 10
    // and 11 gives the rows (7, 10) and (7, 11).
    for (const auto& [handle, members] : m_model.m_mapCycles) {
        for (long account : members) {
            SetPeriod(*op, m_model);
            op->SetProp(ePropId, handle);
            op->SetProp(ePropItemId, account);
            op->Insert();
        }
        // One heartbeat per cycle, not per row.
        m_model.Heartbeat(0);
    }
    op->Commit(true);
}

// ---- attribute values ---------------------------------------------------------------------------

EItemType CBulkSaver::GetItemType(long id) const
{
    if (m_model.m_mapAccounts.count(id) != 0)
        return eItemAccount;
    if (m_model.m_mapExtUnits.count(id) != 0)
        return eItemExternalUnit;
    // Ids that are neither accounts nor external units get -1.
    return static_cast<EItemType>(-1);
}

bool CBulkSaver::IsAttachedToAccount(long id) const
{
    return m_model.m_mapAccounts.count(id) != 0 || m_model.m_mapExtUnits.count(id) != 0;
}

void CBulkSaver::PutAttrAssoc(const PropertyList& props, CEquationAdaptor* adaptor)
{
    CBenchmark bench(std::string("Attribute Associations"), false);
    if (m_model.m_mapAttrValues.empty())
        return;
    // Every calculated value starts the update and add passes unevaluated.
    for (auto& [key, value] : m_model.m_mapAttrValues)
        if (value.IsCalculated() && value.IsEvaluated())
            value.SetEvaluated(false);
    // The update writes only non-system values and the add only system values; the system rows are
    // deleted between them, so the add inserts each system value once.
    const long updated = UpdateCalculatedAttrAssoc(props, adaptor);
    DeleteAllSystemGeneratedAttrAssoc();
    const long added = AddAttrAssoc(props, adaptor);
    // The count covers the updated and the added rows together.
    bench.SetCount(static_cast<double>(updated + added), "AttrAssoc");
}

namespace {

// How a value column of an association row is written.
enum class BoolText { TrueFalse, OneZero };

// The value columns of one association: the column of the attribute's type gets the value (read
// as that type), the other two are NULL when nullOthers is set and left alone otherwise.
void WriteAttrColumn(CBulkIns& op, EProperty property, EAttributeType type,
                     const CAttrValue& stored, BoolText booleans, bool nullOthers)
{
    // A copy, so converting to the attribute's type leaves the model's stored value untouched.
    CAttrValue value(stored);
    if (value.Type() != type)
        value.ChangeTo(type);
    // The text column takes text and boolean attributes, the numeric column doubles and the member
    // column integers: a boolean attribute writes true or false (or 1 or 0) into the text column.
    const bool mine = (property == ePropTextValue && (type == eAttrText || type == eAttrBoolean)) ||
                      (property == ePropNumericValue && type == eAttrDouble) ||
                      (property == ePropMemberValue && type == eAttrInteger);
    if (!mine) {
        // With nullOthers the two other columns are set NULL; otherwise they are not touched.
        if (nullOthers)
            op.SetPropNull(property);
        return;
    }
    switch (type) {
    case eAttrText:
        op.SetProp(property, static_cast<const wchar_t*>(value));
        break;
    case eAttrBoolean: {
        const bool on = static_cast<bool>(value);
        if (booleans == BoolText::TrueFalse)
            op.SetProp(property, on ? L"true" : L"false");
        else
            op.SetProp(property, on ? L"1" : L"0");
        break;
    }
    case eAttrDouble:
        // An equation error in a double value is written as 0.
        op.SetProp(property, StoredNumber(static_cast<double>(value)));
        break;
    case eAttrInteger:
        op.SetProp(property, static_cast<long>(value));
        break;
    default:
        break;
    }
}

// One association row: the columns of props from the key and the value; itemType(id) gives the
// item's own kind (an external unit's row keeps 13).
template <class ItemTypeOf>
void FillAttrAssocRow(CBulkIns& op, const CSaver::PropertyList& props, const CAttrAssocKey& key,
                      const CAttrValue& value, EAttributeType type, ItemTypeOf itemType,
                      BoolText booleans, bool nullOthers)
{
    // Only the listed columns are written; any other property in props is passed over.
    for (EProperty p : props) {
        switch (static_cast<int>(p)) {
        case ePropItemId: op.SetProp(p, key.ItemId()); break;
        case ePropAttributeId: op.SetProp(p, key.AttributeId()); break;
        // The attribute type column takes the value's own type, while the value columns follow the
        // attribute's type.
        case ePropAttributeType: op.SetProp(p, static_cast<int>(value.Type())); break;
        case ePropIsSystem: op.SetProp(p, value.IsSystem()); break;
        // The item type comes from the callback, -1 for an id that is neither account nor external
        // unit.
        case ePropItemType: op.SetProp(p, static_cast<int>(itemType(key.ItemId()))); break;
        case ePropTextValue:
        case ePropNumericValue:
        case ePropMemberValue:
            WriteAttrColumn(op, p, type, value, booleans, nullOthers);
            break;
        default: break;
        }
    }
}

} // namespace

long CBulkSaver::UpdateCalculatedAttrAssoc(const PropertyList& props, CEquationAdaptor* adaptor)
{
    CBenchmark bench(std::string("Update All Calculated Attribute Associations"), false);
    UpdateGuard op = BeginUpdate(m_model, eItemAttrAssoc, props, {});
    long count = 0;
    for (auto it = m_model.m_mapAttrValues.begin(); it != m_model.m_mapAttrValues.end(); ++it) {
        SetPeriod(*op, m_model);
        const CAttrAssocKey& key = it->first;
        const auto attribute = m_model.m_mapAttributes.find(key.AttributeId());
        // Rows are written only for known calculated attributes, for non-system values, and for
        // items that are accounts or external units.
        if (attribute == m_model.m_mapAttributes.end() || !attribute->second.IsCalculated() ||
            it->second.IsSystem() || !IsAttachedToAccount(key.ItemId()))
            continue;
        // Counted before the adaptor runs, so a row counts whatever the adaptor computes.
        ++count;
        // Without an adaptor the stored value is written as it is.
        if (adaptor != nullptr)
            adaptor->GetAttrValue(it);
        const CAttrValue& value = it->second;
        const EAttributeType type = attribute->second.AttrType();
        // Booleans as true or false; the other value columns are left untouched.
        FillAttrAssocRow(*op, props, key, value, type,
                         [this](long id) { return GetItemType(id); }, BoolText::TrueFalse, false);
        op->Insert();
        // The value is no longer modified once its row is queued.
        it->second.SetModified(false);
    }
    op->Commit(true);
    return count;
}

void CBulkSaver::DeleteAllSystemGeneratedAttrAssoc()
{
    CBenchmark bench(std::string("Delete All System Generated Attribute Associations"), false);
    CExplicitQuery query;
    query.DeleteSystemGeneratedAttrAssoc(m_model);
}

long CBulkSaver::AddAttrAssoc(const PropertyList& props, CEquationAdaptor* adaptor)
{
    CBenchmark bench(std::string("Add The New System Generated Attribute Associations"), false);
    InsertGuard op = BeginInsert(m_model, eItemAttrAssoc);
    op->Reset();
    long count = 0;
    for (auto it = m_model.m_mapAttrValues.begin(); it != m_model.m_mapAttrValues.end(); ++it) {
        SetPeriod(*op, m_model);
        // Only system-generated values are inserted; the update pass handled the others.
        if (!it->second.IsSystem())
            continue;
        const CAttrAssocKey& key = it->first;
        const auto attribute = m_model.m_mapAttributes.find(key.AttributeId());
        // A value whose attribute the model does not hold is not written.
        if (attribute == m_model.m_mapAttributes.end())
            continue;
        // Only calculated attributes are recomputed through the adaptor.
        if (attribute->second.IsCalculated() && adaptor != nullptr)
            adaptor->GetAttrValue(it);
        const CAttrValue& value = it->second;
        const EAttributeType type = attribute->second.AttrType();
        // Booleans as 1 or 0; each insert sets all three value columns, the other two as NULL.
        FillAttrAssocRow(*op, props, key, value, type,
                         [this](long id) { return GetItemType(id); }, BoolText::OneZero, true);
        op->Insert();
        it->second.SetModified(false);
        ++count;
    }
    op->Commit(true);
    return count;
}

// ---- balance adjustments ------------------------------------------------------------------------

namespace {

// The columns of a balance adjustment row: the module and driver come from the key, the others
// from the adjustment by their data type.
const std::vector<EProperty> kBalAdjProps = {ePropId,
                                             ePropDriverId,
                                             ePropModuleId,
                                             ePropType,
                                             ePropBAItemType,
                                             ePropPrimaryAssignedCost,
                                             ePropCECost,
                                             ePropRecipRcvdAsgn,
                                             ePropRecipRcvdCE,
                                             ePropAllocatedCost,
                                             ePropReceivedAllocatedCost};

} // namespace

// The key's first and second ids form a flow key; an adjustment counts only while the model holds
// that flow as an assignment or an internal flow.
bool CBulkSaver::BalAdjFlowExists(const BalAdjKey& key) const
{
    const CAllocKey flow(key.m_nFirst, key.m_nSecond);
    return m_model.m_mapAssignments.count(flow) != 0 || m_model.m_mapIBOCs.count(flow) != 0;
}

// For an adjustment within one account, the account's parent ids; otherwise the ancestors common
// to the two accounts.
std::vector<long> CBulkSaver::BalAdjMembers(const BalAdjKey& key) const
{
    std::vector<long> members;
    // at throws when the first id is no account.
    const CAccount& first = m_model.m_mapAccounts.at(key.m_nFirst);
    if (key.m_nFirst == key.m_nSecond)
        return first.ParentIdVector();
    CPath path(m_model);
    path.clear();
    // A two-element path of the two accounts; the zero costs play no part in finding common
    // ancestors.
    path.push(CPathElement(first, 0.0, 0.0));
    path.push(CPathElement(m_model.m_mapAccounts.at(key.m_nSecond), 0.0, 0.0));
    path.CommonAncestors(members);
    return members;
}

void CBulkSaver::WriteBalAdj(CBulkIns& op, const BalAdjKey& key,
                             const CBalanceAdjustment& adjustment, const PropertyList& props,
                             const std::vector<EDataType>& types) const
{
    const std::vector<long> members = BalAdjMembers(key);
    for (size_t i = 0; i < props.size(); ++i) {
        switch (static_cast<int>(props[i])) {
        case ePropModuleId:
            // The module id is written as a short.
            op.SetProp(props[i], static_cast<short>(key.ModuleId(m_model)));
            break;
        case ePropDriverId:
            op.SetProp(props[i], key.CommonDriverId(m_model));
            break;
        default:
            // Other columns by data type, with small integers but not the error type.
            WriteByType<ShortKinds::Small>(op, m_model, adjustment, props[i], types[i]);
            break;
        }
    }
    const std::vector<long>& dims = m_model.m_vecDimensionIds;
    // Member i goes to dimension i, up to the shorter list; these members are never marked as
    // system.
    for (size_t i = 0; i < members.size() && i < dims.size(); ++i) {
        op.SetDim(dims[i], members[i]);
        op.SetIsSystem(dims[i], false);
    }
}

void CBulkSaver::PutBalanceAdjustments()
{
    // Insertion and update each skip the other's adjustments: the insert takes the new ones, the
    // update the rest.
    PutBalanceAdjustmentsInsert();
    PutBalanceAdjustmentsUpdate();
}

void CBulkSaver::PutBalanceAdjustmentsInsert()
{
    CBenchmark bench(std::string("BalanceAdjustment   "), false);
    // Counted before the empty check, so an empty map still records 0.
    bench.SetCount(static_cast<double>(m_model.m_mapBalAdjs.size()), "BalAdj");
    if (m_model.m_mapBalAdjs.empty())
        return;
    // Loads the current number of the group before the allocator draws from it.
    cTakeANumber::LoadCurrentNo(m_model.m_nModel, kIdGroup);
    cTakeANumber allocator;
    const std::vector<EDataType> types = DataTypes(kBalAdjProps);
    InsertGuard op = BeginInsert(m_model, eItemBalanceAdj);
    for (auto& [key, adjustment] : m_model.m_mapBalAdjs) {
        // Only new adjustments of this period whose flow still exists are inserted.
        if (!adjustment.ExistsInPeriod() || !BalAdjFlowExists(key) || !adjustment.IsNew())
            continue;
        // Id 0 means none yet; the drawn id is kept in the adjustment.
        if (adjustment.Id() == 0)
            adjustment.SetId(allocator.GetANumber(m_model.m_nModel, kIdGroup));
        SetPeriod(*op, m_model);
        op->SetProp(ePropSourceId, key.m_nFirst);
        op->SetProp(ePropDestinationId, key.m_nSecond);
        op->SetProp(ePropId, adjustment.Id());
        WriteBalAdj(*op, key, adjustment, kBalAdjProps, types);
        op->Insert();
    }
    op->Commit(true);
}

void CBulkSaver::PutBalanceAdjustmentsUpdate()
{
    // Filled inside the block, whose end closes the update and its timing before any deletion
    // runs.
    std::vector<long> obsolete;
    {
        CBenchmark bench(std::string("BalanceAdjustment   "), false);
        bench.SetCount(static_cast<double>(m_model.m_mapBalAdjs.size()), "BalAdj");
        if (m_model.m_mapBalAdjs.empty())
            return;
        const std::vector<EDataType> types = DataTypes(kBalAdjProps);
        UpdateGuard op =
            BeginUpdate(m_model, eItemBalanceAdj, kBalAdjProps, m_model.m_vecDimensionIds);
        for (const auto& [key, adjustment] : m_model.m_mapBalAdjs) {
            if (!adjustment.ExistsInPeriod())
                continue;
            // An adjustment whose flow is gone is not updated; its id is kept for deletion.
            if (!BalAdjFlowExists(key)) {
                obsolete.push_back(adjustment.Id());
                continue;
            }
            // New adjustments were inserted by the insert pass.
            if (adjustment.IsNew())
                continue;
            WriteBalAdj(*op, key, adjustment, kBalAdjProps, types);
            op->Insert();
        }
        op->Commit(true);
    }
    CBenchmark bench(std::string("Delete obsolete BalAdj's"), true);
    CModelQuery query;
    // Deletes from the back in batches of at most kDeleteBatch ids: with a batch of 2, the ids 4,
    // 5, 6 go as 5, 6 and then 4.
    while (!obsolete.empty()) {
        const size_t take = std::min(kDeleteBatch, obsolete.size());
        const std::vector<long> batch(obsolete.end() - static_cast<std::ptrdiff_t>(take),
                                      obsolete.end());
        obsolete.resize(obsolete.size() - take);
        query.OpenDelete2(m_model, eItemBalanceAdj, batch, false);
    }
}

// ---- contributions and stage definitions -------------------------------------------------------

namespace {

// True when any bit of the flag is set in flags.
bool HasFlag(EStageFlags flags, EStageFlags bit)
{
    return (flags & bit) != eStageFlagsNone;
}

// The stage column numbers of the contribution tables count from 1.
short StageColumn(std::size_t position)
{
    // Position 0 is stage column 1.
    return static_cast<short>(position + 1);
}

// One row of the item type's table per element (nothing for none): the period, then what
// write sets.
template <class Set, class Write>
void InsertUsage(CModel& model, EItemType type, const Set& elements, Write write)
{
    // Nothing to write opens no operation.
    if (elements.empty())
        return;
    InsertGuard op = BeginInsert(model, type);
    op->Reset();
    for (const auto& element : elements) {
        SetPeriod(*op, model);
        write(*op, element);
        op->Insert();
    }
    op->Commit(true);
}

} // namespace

void CBulkSaver::PutResourceContributions(const std::map<res_contrib_key, double>& rows,
                                          CBulkIns* ins)
{
    // The caller owns ins; these rows are queued but not committed here.
    if (rows.empty())
        return;
    ins->Reset();
    for (const auto& [key, value] : rows) {
        // Each row takes the period, the source and destination, and the contribution.
        SetPeriod(*ins, m_model);
        ins->SetProp(ePropSourceId, key.m_nStart);
        ins->SetProp(ePropDestinationId, key.m_nEnd);
        // The doubles-only row stores the null measure as 0, whatever its sign.
        ins->SetProp(ePropContribution, std::fabs(value) == kNullMeasure ? 0.0 : value);
        ins->Insert();
    }
}

void CBulkSaver::PrepareMultiStageContributions(const unsigned long stages,
                                                const EStageFlags flags, const wchar_t* table)
{
    // Creates the contribution table and, when flagged, its dimension and attribute usage tables,
    // then deletes the rows of the model's period and scenario so that saving again replaces them.
    CExplicitQuery query;
    query.CreateTableContribution(m_model, stages, m_model.m_vecCubeAttributes, table, flags);
    if (HasFlag(flags, eStageDimUsage))
        query.CreateTableContributionDim(m_model, table);
    if (HasFlag(flags, eStageAttrUsage))
        query.CreateTableContributionAttr(m_model, table);
    query.DeleteContribution(m_model, m_model.m_nPeriod, m_model.m_nScenario, flags, table);
}

void CBulkSaver::PutMultiStageContributions(const std::map<CMSCPath, double>& paths,
                                            CBulkIns* ins, const EStageFlags flags)
{
    if (paths.empty())
        return;
    ins->Reset();
    for (const auto& [path, value] : paths) {
        SetPeriod(*ins, m_model);
        if (HasFlag(flags, eStageSrcDst))
            ins->SetProp(ePropModelId, m_model.m_nModel);
        // SetProp writes the null measure as NULL.
        ins->SetProp(ePropCost, std::fabs(value) == kNullMeasure ? kNullMeasure : value);
        const std::vector<long>& accounts = path.Accounts();
        for (std::size_t k = 0; k < accounts.size(); ++k) {
            // Account 0 leaves its stage column NULL.
            if (accounts[k] == 0)
                ins->SetStageNull(StageColumn(k));
            else
                ins->SetStage(StageColumn(k), accounts[k]);
        }
        ins->Insert();
    }
}

void CBulkSaver::PutMultiStageDimUsage(const std::set<StageDim>& dims)
{
    // One row per stage and dimension pair, with the period.
    InsertUsage(m_model, eItemMSCDim, dims, [](CBulkIns& op, const StageDim& dim) {
        op.SetProp(ePropStage, dim.m_nStage);
        op.SetProp(ePropDimensionId, dim.m_nDimId);
    });
}

void CBulkSaver::PutMultiStageAttrUsage(const std::set<AttrStage>& attrs)
{
    // One row per stage and attribute pair, with the period.
    InsertUsage(m_model, eItemMSCAttr, attrs, [](CBulkIns& op, const AttrStage& attr) {
        op.SetProp(ePropStage, attr.m_nStage);
        op.SetProp(ePropAttributeId, attr.m_nAttrId);
    });
}

void CBulkSaver::PutMultiStageAccountProperties(CStageBase* stages, CBulkIns* ins,
                                                std::set<AttrStage>& used, const bool lastOnly)
{
    ins->Reset();
    const std::vector<std::set<long>>& accountsUsed = stages->AccountsUsed();
    // Returning on an empty list keeps size() - 1 in the loop start from wrapping around with
    // lastOnly.
    if (accountsUsed.empty())
        return;
    const bool modelId = HasFlag(stages->Flags(), eStageSrcDst);
    // With lastOnly only the last set of accounts is written.
    for (std::size_t k = lastOnly ? accountsUsed.size() - 1 : 0; k < accountsUsed.size(); ++k) {
        ins->Reset();
        // Compared with the number of stages, not the number of sets: only the set at the final
        // stage writes revenue and quantities.
        const bool last = k + 1 == stages->NumStages();
        for (long id : accountsUsed[k]) {
            // Account 0 gets no row.
            if (id == 0)
                continue;
            SetPeriod(*ins, m_model);
            if (modelId)
                ins->SetProp(ePropModelId, m_model.m_nModel);
            bool due = false;
            const auto account = m_model.m_mapAccounts.find(id);
            if (last && account != m_model.m_mapAccounts.end()) {
                const CAccount& a = account->second;
                ins->SetProp(ePropRevenue, a.Revenue());
                // The output quantity is written less the account's TDQCalc.
                ins->SetProp(ePropOutputQuantity, a.OutputQuantity(m_model) - a.TDQCalc(m_model));
                ins->SetProp(ePropSoldQuantity, a.Sold());
                due = true;
            }
            ins->SetStage(StageColumn(k), id);
            // Each cube attribute gets the account's value or the null measure; each found value
            // records its attribute and stage in used.
            for (long attribute : m_model.m_vecCubeAttributes) {
                const auto value = m_model.m_mapAttrValues.find(CAttrAssocKey(id, attribute));
                double number = kNullMeasure;
                if (value != m_model.m_mapAttrValues.end()) {
                    used.insert(AttrStage{attribute, static_cast<short>(k)});
                    number = static_cast<double>(value->second);
                    due = true;
                }
                ins->SetAttr(attribute, number);
            }
            // A row is inserted only when it holds revenue or some attribute value: an account
            // short of the last stage with no cube attribute values gets none.
            if (due)
                ins->Insert();
        }
    }
}

void CBulkSaver::PutStageDefs(const std::map<long, PhysStage>& defs)
{
    cTakeANumber allocator;
    CExplicitQuery query;
    long dimension = query.GetDimIdByName(m_model, L"Stages");
    // An existing Stages dimension is cleared and reused; otherwise a new dimension id is drawn.
    if (dimension >= 1)
        query.ClearDimension(m_model, dimension, true);
    else
        dimension = allocator.GetANumber(m_model.m_nModel, kIdGroup);
    // One new member id per distinct stage by ModuleStageLess, so equal stages share a member.
    std::map<PhysStage, long, ModuleStageLess> members;
    for (const auto& [id, stage] : defs)
        if (members.find(stage) == members.end())
            members.emplace(stage, allocator.GetANumber(m_model.m_nModel, kIdGroup));
    // An update writing only the id and the stage dimension.
    UpdateGuard op = BeginUpdate(m_model, EItemType(27), {ePropId}, {dimension});
    for (const auto& [id, stage] : defs) {
        op->SetProp(ePropId, id);
        // Each stage found here was given a member above, so the find always succeeds.
        op->SetDim(dimension, members.find(stage)->second);
        op->SetIsSystem(dimension, false);
        op->Insert();
    }
    op->Commit(true);
}

void CBulkSaver::UpdateTableStatistics(const EItemType type)
{
    CExplicitQuery query;
    query.UpdateTableStatistics(m_model, type);
}
