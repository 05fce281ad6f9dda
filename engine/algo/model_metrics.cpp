/*
 * Runs the model-metrics operation. Execute builds a full loader, saver and equation adaptor and
 * runs CEvalPhysicalStages, which loads dimensions, drivers, units, accounts, the three flow
 * kinds, balance adjustments, cycles and attributes, then builds the by-destination indexes.
 * OnCalculate writes a report to the log covering per-module account counts, flow counts and a
 * module-to-module table, other item counts, path and ratio statistics from a CPhysStageSummary
 * filled by dependant_visit, a per-cycle table and type sizes. WriteAccountSummary must run before
 * WriteOtherStats, because the fan ratios use the start and terminal totals it accumulates in
 * members.
 */
#include "engine/algo/model_metrics.h"

#include "engine/algo/dependant_visit.h"
#include "engine/foundation/log.h"
#include "engine/foundation/shims.h"
#include "engine/io/loader.h"
#include "engine/model/stage_scheme.h"

#include <array>
#include <cmath>
#include <string>

namespace {

// Unassigned cost whose magnitude is at or below this value does not make an account a cost
// terminal.
constexpr double kTolerance = 1e-8;
constexpr int kModules = 5;

// The name of a module; "?" for a number outside the table.
const char* ModuleName(int module)
{
    // Module numbers index s_szModule; any other value, such as -1, prints as "?".
    return module >= 0 && module < kModules ? CEvalPhysicalStages::s_szModule[module] : "?";
}

// A ratio of the statistics; 0 when the divisor is 0.
double Ratio(double dividend, double divisor) { return divisor == 0.0 ? 0.0 : dividend / divisor; }

// The per-module columns of the account summary, in the order they are printed.
enum AccountColumn { eCount, eStart, eTerminals, eCostStart, eCostTerm, eColumns };
using ModuleCounts = std::array<unsigned long, eColumns>;

// Counts are narrowed to unsigned int because they are printed with %u.
unsigned U(unsigned long value) { return static_cast<unsigned>(value); }

} // namespace

const char* const CEvalPhysicalStages::s_szModule[5] = {"ExtUnit", "Resource", "Activity",
                                                        "CostObj", "Profit"};

// ---- CAlgoModelMetrics ----------------------------------------------------------------------------

long CAlgoModelMetrics::Execute(CXML& command, COperationSummary* summary)
{
    // Everything the run needs is built inside the callback, so the loader, saver, adaptor and
    // algorithm live only for this one operation.
    return RunOperation(command, summary, L"ModelMetrics", false,
                        [&](CCommandContext&, CNotify&, std::wstring&) {
                            const CBenchmark scope(std::wstring(L"ModelMetrics"), false);
                            CLoadModelFull loader(m_model);
                            CBulkSaver saver(m_model);
                            CEquationAdaptor adaptor(m_model, loader);
                            CEvalPhysicalStages algorithm(m_model, loader, saver, adaptor,
                                                          kMsgModelMetrics);
                            algorithm.Execute();
                        });
}

// ---- CEvalPhysicalStages ------------------------------------------------------------------------------

CEvalPhysicalStages::CEvalPhysicalStages(CModel& model, CLoader& loader, CSaver& saver,
                                         CEquationAdaptor& adaptor, long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId)
{
}

void CEvalPhysicalStages::OnLoadData()
{
    m_loader.GetDimensionIds();
    m_loader.GetDimMemberParents();
    m_model.CalcDimMemberLevels();
    m_loader.GetDrivers2();
    m_loader.GetExternalUnits(
        PropertyIds({ePropId, ePropDriverId, ePropUnitCost, ePropAllocatedCost}));
    m_loader.GetAccounts(
        PropertyIds({ePropId, ePropModuleId, ePropDriverId, ePropSoldQuantity,
                     ePropUserOutputQuantity, ePropUserTotalDriverQuantity, ePropEnteredCost,
                     ePropPrimaryAssignedCost, ePropCECost, ePropRecipRcvdAsgn, ePropRecipRcvdCE}));
    const std::vector<EProperty> flows =
        PropertyIds({ePropSourceId, ePropDestinationId, ePropCostFixed, ePropCostVariable,
                     ePropAllocatedCost, ePropIdleCost, ePropDriverQuantityCalculated});
    // Assignments and internal cost elements load the same properties, while external cost
    // elements load no idle cost.
    m_loader.GetAssignments(flows, true);
    m_loader.GetIBOC(flows, true);
    m_loader.GetXBOC(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropCostFixed, ePropCostVariable,
                     ePropAllocatedCost, ePropDriverQuantityCalculated}),
        true);
    m_loader.GetBalanceAdjustments(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropId, ePropPrimaryAssignedCost,
                     ePropCECost, ePropRecipRcvdAsgn, ePropRecipRcvdCE, ePropReceivedAllocatedCost,
                     ePropAllocatedCost, ePropId}));
    m_loader.GetCycles(PropertyIds({ePropId, ePropItemId}));
    m_loader.GetAttributes();
}

void CEvalPhysicalStages::OnPreCalculate()
{
    const CBenchmark scope(std::string("Build reverse indexes"), false);
    // The by-destination indexes are built here, before OnCalculate walks the model.
    m_model.BuildIndexAssignmentsByDest();
    m_model.BuildIndexIBOCByDest();
    m_model.BuildIndexXBOCByDest();
}

void CEvalPhysicalStages::OnCalculate()
{
    WriteAccountSummary();
    WriteAssignmentSummary();
    WriteOtherItemSummary();
    g_log.printf("\n\n");
    CPhysStageSummary summary(m_model);
    {
        // The braces end the visitor's life before summary.Dump prints what it gathered. Counts
        // are gathered for all three flow kinds, units and accounts before starting accounts are
        // discovered, units first.
        dependant_visit<CPhysStageSummary> visit(m_model, summary);
        visit.gather_max_asgn_cnt(m_model.m_mapAssignments);
        visit.gather_max_asgn_cnt(m_model.m_mapIBOCs);
        visit.gather_max_asgn_cnt(m_model.m_mapXBOCs);
        visit.gather_ece_cnt(m_model.m_mapExtUnits);
        visit.gather_ece_cnt(m_model.m_mapAccounts);
        visit.gather_cycle_cnt();
        visit.discover_starting_acct(m_model.m_mapExtUnits);
        visit.discover_starting_acct(m_model.m_mapAccounts);
    }
    summary.Dump();
    // This step needs both the summary's path counts and the start and terminal totals from
    // WriteAccountSummary.
    WriteOtherStats(summary);
    WriteCycleSummary();
    WriteObjectSizes();
}

void CEvalPhysicalStages::WriteAccountSummary()
{
    // std::map keeps the modules ordered by number, so the rows print in ascending module number.
    std::map<int, ModuleCounts> modules;
    for (const auto& [id, unit] : m_model.m_mapExtUnits) {
        // Every external unit counts as a start and a cost start. It is a terminal only when it
        // has no outgoing allocation, and it is never counted as a cost terminal.
        ModuleCounts& counts = modules[eModuleExternal];
        ++counts[eCount];
        ++counts[eStart];
        ++counts[eCostStart];
        if (!unit.HasOutgoingAllocation(m_model))
            ++counts[eTerminals];
    }
    for (const auto& [id, account] : m_model.m_mapAccounts) {
        ModuleCounts& counts = modules[static_cast<int>(account.ModuleId())];
        // An account is a start without incoming flows and a terminal without outgoing ones. It is
        // also a cost start when it has entered primary cost, and a cost terminal when its
        // unassigned cost exceeds the tolerance. For example, an account with incoming flows, no
        // outgoing ones and unassigned cost 0.5 is a terminal and a cost terminal, but not a
        // start.
        const bool start = !account.HasIncomingAllocation(m_model);
        const bool terminal = !account.HasOutgoingAllocation(m_model);
        ++counts[eCount];
        counts[eStart] += start;
        counts[eCostStart] += start || account.PrimaryCost(eSrcEntered) != 0.0;
        counts[eTerminals] += terminal;
        counts[eCostTerm] += terminal || std::fabs(account.UnassignedCost(m_model)) > kTolerance;
    }
    g_log.printf("\nAccounts:");
    g_log.printf("\n\tCount\tStart\tTerminals\tCostStart\tCostTerm");
    ModuleCounts total{};
    for (const auto& [module, counts] : modules) {
        g_log.printf("\n\t%s\t%u\t%u\t%u\t%u\t%u", ModuleName(module), U(counts[eCount]),
                     U(counts[eStart]), U(counts[eTerminals]), U(counts[eCostStart]),
                     U(counts[eCostTerm]));
        for (int c = 0; c < eColumns; ++c)
            total[c] += counts[c];
    }
    // The start and terminal totals are added to members rather than kept locally, so
    // WriteOtherStats can use them. The Total row prints those members.
    m_nStartTotal += total[eStart];
    m_nTerminalTotal += total[eTerminals];
    g_log.printf("\n\tTotal:\t%u\t%u\t%u\t%u\t%u\n", U(total[eCount]), U(m_nStartTotal),
                 U(m_nTerminalTotal), U(total[eCostStart]), U(total[eCostTerm]));
}

void CEvalPhysicalStages::WriteAssignmentSummary()
{
    g_log.printf("\nAssignments:");
    g_log.printf("\n\tAssignments\t%u", U(m_model.m_mapAssignments.size()));
    g_log.printf("\n\tInternalCE\t%u", U(m_model.m_mapIBOCs.size()));
    g_log.printf("\n\tExternalCE\t%u", U(m_model.m_mapXBOCs.size()));
    ModuleFlowCounts counts;
    // All three flow kinds are counted into one table keyed by source and destination module.
    // External cost elements take their source module from the unit map.
    CountAllocModules(m_model.m_mapAssignments, m_model.m_mapAccounts, m_model.m_mapAccounts,
                      counts);
    CountAllocModules(m_model.m_mapIBOCs, m_model.m_mapAccounts, m_model.m_mapAccounts, counts);
    CountAllocModules(m_model.m_mapXBOCs, m_model.m_mapExtUnits, m_model.m_mapAccounts, counts);
    g_log.printf("\n\nIntra/Inter-module assignments");
    g_log.printf("\n\t\t");
    for (int i = 0; i < kModules; ++i)
        g_log.printf("\t%s", s_szModule[i]);
    for (int j = 0; j < kModules; ++j) {
        g_log.printf("\n\t%s", s_szModule[j]);
        for (int k = 0; k < kModules; ++k) {
            // A module pair with no flows prints as a blank cell.
            const auto cell = counts.find(FromToModule{j, k});
            if (cell != counts.end())
                g_log.printf("\t%7u", U(cell->second));
            else
                g_log.printf("\t%7s", "");
        }
    }
    g_log.printf("\n");
}

void CEvalPhysicalStages::WriteOtherItemSummary()
{
    g_log.printf("\nOther Item Counts");
    // The entered cost element count comes from the loader's estimate, not from loaded items.
    g_log.printf("\n\tEntered CE\t%i", static_cast<int>(m_loader.EstimateNumberOfEnteredCEs()));
    g_log.printf("\n\tAttribute\t%u", U(m_model.m_mapAttributes.size()));
    g_log.printf("\n\tAttr Assoc\t?");
    g_log.printf("\n\tBalAdj\t%u", U(m_model.m_mapBalAdjs.size()));
    g_log.printf("\n\tDimensions\t%u", U(m_model.m_vecDimensionIds.size()));
    g_log.printf("\n\tDimMembers\t%u", U(m_model.m_mapDimMembers.size()));
}

void CEvalPhysicalStages::WriteOtherStats(const CPhysStageSummary& summary)
{
    // Flows cover all three kinds, and items are external units plus accounts.
    const double flows = static_cast<double>(
        m_model.m_mapAssignments.size() + m_model.m_mapIBOCs.size() + m_model.m_mapXBOCs.size());
    const double items =
        static_cast<double>(m_model.m_mapExtUnits.size() + m_model.m_mapAccounts.size());
    g_log.printf("\n\nOther Statistics");
    g_log.printf("\n\tCost path count\t%1.0f", summary.PathCount());
    g_log.printf("\n\t\tFull path count\t%1.0f", summary.FullPathCount());
    g_log.printf("\n\t\tPartial path count\t%1.0f\t(from unassigned idle)",
                 summary.PartialPathCount());
    // Fan-out divides flows by the items that are not terminals. For example, 300 flows among 120
    // items with 20 terminals gives 3.000. Fan-in does the same with non-starts, and Ratio yields
    // 0 for a zero divisor.
    g_log.printf("\n\tFan-out ratio\t%7.3f",
                 Ratio(flows, items - static_cast<double>(m_nTerminalTotal)));
    g_log.printf("\n\tFan-in ratio\t%7.3f", Ratio(flows, items - static_cast<double>(m_nStartTotal)));
    g_log.printf("\n\tAssignment ratio (alloc/acct)\t%7.3f", Ratio(flows, items));
    // Density is items squared over flows: 120 items and 300 flows give 48.000.
    g_log.printf("\n\tAssignment density (acct^2/asgn)\t%7.3f", Ratio(items * items, flows));
}

void CEvalPhysicalStages::WriteCycleSummary()
{
    g_log.printf("\nCycles\n");
    if (m_model.m_mapCycles.empty()) {
        g_log.printf("\t(none)\n");
        return;
    }
    g_log.printf("\t\t\tAccounts\n");
    g_log.printf("\tHandle\tModule\tAllocs\ttotal\tIn\tOut\tIn/Out\tInterior\t\tRatio\tDensity\n");
    // The module column comes from the first member found in the account map. Members missing from
    // the map are skipped for every count except the total.
    for (const auto& [handle, members] : m_model.m_mapCycles) {
        const char* module = "";
        double allocs = 0, in = 0, out = 0, inOut = 0, interior = 0;
        for (long id : members) {
            const auto found = m_model.m_mapAccounts.find(id);
            if (found == m_model.m_mapAccounts.end())
                continue;
            const CAccount& account = found->second;
            if (module[0] == '\0')
                module = ModuleName(static_cast<int>(account.ModuleId()));
            // Allocs counts each flow leaving a member whose key FindCycle finds. The lambda
            // always answers false.
            const auto inside = [&](const auto& entry) {
                allocs += m_model.FindCycle(entry.first) != nullptr;
                return false;
            };
            AnyFlowFrom(m_model.m_mapAssignments, id, inside);
            AnyFlowFrom(m_model.m_mapIBOCs, id, inside);
            // Each member falls into exactly one of In, Out, In/Out or Interior, judged by its
            // non-cyclic flows. For example, a member with only non-cyclic incoming flows counts
            // as In.
            const bool incoming = account.HasIncomingAllocationNonCyclic(m_model);
            const bool outgoing = account.HasOutgoingAllocationNonCyclic(m_model);
            in += incoming && !outgoing;
            out += outgoing && !incoming;
            inOut += incoming && outgoing;
            interior += !incoming && !outgoing;
        }
        // Total counts every listed member. Ratio is allocs per member and Density is allocs per
        // member squared, so 6 allocs over 3 members give 2.000 and 0.667.
        const double total = static_cast<double>(members.size());
        g_log.printf("\t%i\t%-8s\t%1.0f\t%1.0f\t%1.0f\t%1.0f\t%1.0f\t%1.0f\t\t%5.3f\t%5.3f\n",
                     static_cast<int>(handle), module, allocs, total, in, out, inOut, interior,
                     Ratio(allocs, total), Ratio(allocs, total * total));
    }
}

void CEvalPhysicalStages::WriteObjectSizes()
{
// The macros stringify the type name into the label and are undefined at the end of the method.
#define ORVIK_TYPE_SIZE(T) g_log.printf("\t%-26s=%i\n", "sizeof(" #T ")", static_cast<int>(sizeof(T)))
#define ORVIK_ELEMENT_SIZE(T)                                                                       \
    g_log.printf("\t%-40s=%i\n", "sizeof(" #T "::value_type)",                                      \
                 static_cast<int>(sizeof(T::value_type)))
    g_log.printf("\nObject Sizes\n");
    ORVIK_TYPE_SIZE(CAccount);
    ORVIK_TYPE_SIZE(CExternalUnit);
    ORVIK_TYPE_SIZE(CDriver);
    ORVIK_TYPE_SIZE(CAssignment);
    ORVIK_TYPE_SIZE(CIBOC);
    ORVIK_TYPE_SIZE(CXBOC);
    ORVIK_TYPE_SIZE(CDimMember);
    ORVIK_TYPE_SIZE(CModel);
    ORVIK_TYPE_SIZE(CBalanceAdjustment);
    ORVIK_TYPE_SIZE(CCenter);
    ORVIK_TYPE_SIZE(CAttribute);
    ORVIK_TYPE_SIZE(CAttrValue);
    g_log.printf("\nContainer Element Sizes\n");
    ORVIK_ELEMENT_SIZE(AccountMap);
    ORVIK_ELEMENT_SIZE(ExternalUnitMap);
    ORVIK_ELEMENT_SIZE(DriverMap);
    ORVIK_ELEMENT_SIZE(AssignmentMap);
    ORVIK_ELEMENT_SIZE(IBOCMap);
    ORVIK_ELEMENT_SIZE(XBOCMap);
    ORVIK_ELEMENT_SIZE(DimMemberMap);
    ORVIK_ELEMENT_SIZE(BalanceAdjustmentMap);
    ORVIK_ELEMENT_SIZE(CenterMap);
    ORVIK_ELEMENT_SIZE(AttributeMap);
    ORVIK_ELEMENT_SIZE(AttrAssocMap);
    ORVIK_ELEMENT_SIZE(AllocKeyByDest);
#undef ORVIK_TYPE_SIZE
#undef ORVIK_ELEMENT_SIZE
}
