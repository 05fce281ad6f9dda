// The database loader on the private MariaDB server: the sample model 31 (schema/30_fact_model.sql)
// read into a fact-engine model and compared with its hand-computed figures.
#include "engine/fact/db/db_loader.h"

#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/fact/tests/fact_fixture.h"
#include "engine/fact/tests/recording_notifier.h"
#include "testing/db_host.h"

#include <gtest/gtest.h>

#include <map>

#include <limits>
#include <memory>
#include <string>

namespace {

using zeltMSCV2::acct;
using zeltMSCV2::db_loader;
using zeltMSCV2::dmem;
using zeltMSCV2::model;

// Marks a measure that has no value. EXPECT_EQ holds between equal infinities, so absent values
// compare exactly.
const double kInf = std::numeric_limits<double>::infinity();

// Scripts the fact texts and sets the text for message 3320, which AnUncalculatedPairIsRefused
// expects. It then builds the request for model 31. summary is made before cmd because cmd is
// given its pointer.
class LoaderDbTest : public orvik::test::DbHostTest {
protected:
    LoaderDbTest()
    {
        orvik::test::ScriptFactTexts(host);
        host.SetMessage(3320, L"Not calculated");
        fact = orvik::test::TestFact();
        fact.m_nModelId = 31;
        summary = std::make_unique<zeltMSCV2::COperationSummaryMSCV2>(fact);
        cmd = std::make_unique<zeltMSCV2::xmlcmd>(fact, summary.get());
    }

    // A new loader each call, with persc reset to 0. Reads model 31 for the given period, with the
    // given name of the stage dimension, and the returned model is owned by the caller.
    std::unique_ptr<model> Load(short period = 3, const std::wstring& stages = L"Stages")
    {
        loader = std::make_unique<db_loader>(*cmd);
        notifier.set_persc(0);
        return std::unique_ptr<model>(loader->load(notifier, L"", 31, period, 1, stages, true));
    }

    FACTCMD fact;
    std::unique_ptr<zeltMSCV2::COperationSummaryMSCV2> summary;
    std::unique_ptr<zeltMSCV2::xmlcmd> cmd;
    orvik::test::RecordingNotifier notifier{1};
    std::unique_ptr<db_loader> loader;
};

TEST_F(LoaderDbTest, TheSampleModelIsReadAsCalculated)
{
    // Only attribute 3501 is asked for, so exactly one attribute is read.
    cmd->num_attr_incl() = {3501};
    const auto m = Load();
    EXPECT_EQ(m->name(), L"Fact sample");
    EXPECT_EQ(m->default_output_qty(), 2.0);
    // 3432 is the highest account id in the table below.
    EXPECT_EQ(loader->maxAcctId(), 3432);

    // Resources and activities use stages and regions, activities and cost objects products.
    zeltMSCV2::dim* region = m->find_dim(3102);
    zeltMSCV2::dim* product = m->find_dim(3103);
    ASSERT_TRUE(region && product);
    EXPECT_EQ(m->dims().size(), 3u);
    EXPECT_EQ(m->module_dim_max(), 5u);
    EXPECT_EQ(m->module(model::eResource)->size(), 3u); // Product from period 4
    EXPECT_EQ(m->module(model::eActivity)->size(), 3u);
    EXPECT_EQ(m->module(model::eCostObject)->size(), 2u);
    EXPECT_EQ(m->module(model::eExternalUnit)->size(), 1u);
    // Member 3212 is read with the default reference text and is placed below member 3211.
    EXPECT_EQ(product->find_mem(3212, 9)->refnum(), L"Invalid DimMember Reference");
    EXPECT_EQ(product->find_mem(3212, 9)->parent(), product->find_mem(3211, 9));

    // The stages below the modules of their accounts; Tooling after Support.
    const zeltMSCV2::smem* support = m->find_stage(3302, -1);
    ASSERT_TRUE(support);
    EXPECT_EQ(m->find_stage(3301, -1)->parent(), m->module(model::eResource));
    EXPECT_EQ(support->parent(), m->module(model::eActivity));
    EXPECT_EQ(m->find_stage(3304, -1)->parent(), m->module(model::eActivity));
    EXPECT_EQ(m->find_stage(3303, -1)->parent(), support);

    // Accounts with their costs and measures.
    struct Account {
        long id;
        double cost, revenue, sold, calcTdq, userTdq, userOutput;
        long stage; // -1: at its module
        long member; // region or product member, 0 for none
    };
    const Account accounts[] = {
        {3401, 1000, kInf, kInf, 0, kInf, kInf, -1, 0},
        {3411, 600, kInf, kInf, 60, 10, kInf, 3301, 3201},
        {3412, 600, kInf, kInf, 0, kInf, kInf, 3301, 3202},
        {3413, 0, kInf, kInf, 0, kInf, kInf, 3301, 0},
        {3421, 1000, kInf, kInf, 40, kInf, kInf, 3302, 3203},
        {3422, 500, kInf, kInf, 0, kInf, kInf, 3303, 3212},
        {3431, 500, 900, 30, 0, kInf, kInf, -1, 3213},
        {3432, 600, kInf, kInf, 0, kInf, 12, -1, 3211},
    };
    EXPECT_EQ(m->user_acct_cnt(), 8u);
    // For each row the account must exist, then every measure matches. The stage is compared with
    // the account's module when it is -1. The member is looked up in region first, then in
    // product.
    for (const Account& e : accounts) {
        const acct* a = m->find_acct_id(e.id);
        ASSERT_TRUE(a) << e.id;
        EXPECT_EQ(a->cost(), e.cost) << e.id;
        EXPECT_EQ(a->revenue(), e.revenue) << e.id;
        EXPECT_EQ(a->sold_qty(), e.sold) << e.id;
        EXPECT_EQ(a->calc_tdq(), e.calcTdq) << e.id;
        EXPECT_EQ(a->user_tdq(), e.userTdq) << e.id;
        EXPECT_EQ(a->user_output_qty(), e.userOutput) << e.id;
        if (e.stage > 0)
            EXPECT_EQ(a->stage(), m->find_stage(e.stage, -1)) << e.id;
        else
            EXPECT_EQ(a->stage(), a->module()) << e.id;
        if (e.member > 0) {
            const dmem* member = region->find_mem(e.member, 9) ? region->find_mem(e.member, 9)
                                                                : product->find_mem(e.member, 9);
            ASSERT_TRUE(member) << e.id;
            EXPECT_EQ(a->get_intersection()[member->dimension()].member(), member) << e.id;
        }
    }
    const acct* a2 = m->find_acct_id(3422);
    // 3422 has no region member, so its region link is region->none().
    EXPECT_EQ(a2->get_intersection()[region].member(), region->none());

    // Entered cost: the external unit's cost and R1's entered cost; R2 (entered 0) has none. R3
    // is put on a path with 0.
    const acct* alpha = m->alpha();
    // 1200 is 1000 entered at 3401 plus 200 entered at 3411. 3412, which has 0 entered, gets no
    // assignment from ALPHA.
    EXPECT_EQ(alpha->cost(), 1200.0);
    EXPECT_EQ(m->find_acct_id(3401)->entered(), 1000.0);
    EXPECT_EQ(m->find_acct_id(3411)->entered(), 200.0);
    EXPECT_EQ(alpha->find_dst(m->find_acct_id(3412)), nullptr);
    EXPECT_EQ(m->find_acct_id(3413)->entered(), 0.0);
    EXPECT_EQ(m->cee_cnt(), 4u); // X1, R1, R3 and ALPHA to OMEGA

    // Assignments: nine read, R2's unassigned cost and the three accounts closed to OMEGA.
    EXPECT_EQ(m->asgn_cnt(), 13u);
    EXPECT_EQ(m->find_asgn(3421, 3422)->amount(), 500.0);
    EXPECT_EQ(m->find_asgn(3422, 3421)->amount(), 200.0);
    // 3412 keeps 100 unassigned. Its assignment to 3432 carries the single allocated cost of 300.
    EXPECT_EQ(m->find_acct_id(3412)->unassigned(), 100.0);
    EXPECT_EQ(m->find_asgn(3431, model::kOmegaId)->amount(), 500.0);
    EXPECT_EQ(m->find_asgn(3432, model::kOmegaId)->amount(), 600.0);
    EXPECT_EQ(m->omega()->cost(), 1200.0);
    ASSERT_EQ(m->allocated_cost().size(), 1u);
    EXPECT_EQ(m->allocated_cost().begin()->first, m->find_asgn(3412, 3432));
    EXPECT_EQ(m->allocated_cost().begin()->second, 300.0);
    EXPECT_TRUE(m->validate());

    // The attribute.
    ASSERT_EQ(m->attr_cnt(), 1u);
    const zeltMSCV2::attr* weight = *m->attrs().begin();
    EXPECT_EQ(weight->refnum(), L"WGT");
    EXPECT_EQ(weight->value_count(), 3u);
    EXPECT_EQ(weight->find(m->find_acct_id(3411))->value(), 2.5);
    EXPECT_EQ(weight->find(m->find_acct_id(3421))->value(), 4.0);
    // An association with no numeric value reads as infinity.
    EXPECT_EQ(weight->find(m->find_acct_id(3431))->value(), kInf);

    // The cycle of A1 and A2, entered at A1 and left at both.
    ASSERT_EQ(m->cycles().cycles().size(), 1u);
    const acct* a1 = m->find_acct_id(3421);
    EXPECT_EQ(m->cycles().cycles().begin()->second, (zeltMSCV2::acct_set{const_cast<acct*>(a1),
                                                                            const_cast<acct*>(a2)}));
    // A1 is entered from outside and both accounts leave the cycle, but only A1 has NONCYCLIC_IN.
    EXPECT_TRUE(a1->test_flags(zeltMSCV2::IN_CYCLE | zeltMSCV2::NONCYCLIC_IN | zeltMSCV2::NONCYCLIC_OUT));
    EXPECT_TRUE(a2->test_flags(zeltMSCV2::IN_CYCLE | zeltMSCV2::NONCYCLIC_OUT));
    EXPECT_FALSE(a2->test_flags(zeltMSCV2::NONCYCLIC_IN));

    // Solved on loading: 800 enters at A1, which carries 1000 and A2 500 in all.
    std::map<long, double> factors;
    const auto range = m->cycles().contrib_pct_range(a1);
    for (auto f = range.first; f != range.second; ++f) factors[f->first.second->id()] = f->second;
    ASSERT_EQ(factors.size(), 2u);
    EXPECT_NEAR(factors[3421], 1.25, 1e-12);
    EXPECT_NEAR(factors[3422], 0.625, 1e-12);
}

TEST_F(LoaderDbTest, TheModulesAsStagesMakeTheStageDimensionAnOrdinaryOne)
{
    // With "Modules", dimension 3101 is read as an ordinary fourth dimension. No stage members
    // exist, and R1 links to member 3301 through its intersection.
    const auto m = Load(3, L"Modules");
    EXPECT_EQ(m->dims().size(), 4u);
    EXPECT_EQ(m->find_stage(3301, -1), nullptr);
    const zeltMSCV2::dim* stages = m->find_dim(3101);
    ASSERT_TRUE(stages);
    const acct* r1 = m->find_acct_id(3411);
    EXPECT_EQ(r1->stage(), m->module(model::eResource));
    EXPECT_EQ(r1->get_intersection()[stages].member(), stages->find_mem(3301, 9));
}

TEST_F(LoaderDbTest, AnUncalculatedPairIsRefused)
{
    try {
        // Period 4 is not calculated, so the load throws the text set for 3320 in the fixture.
        Load(4);
        FAIL() << "loaded period 4";
    } catch (const zeltMSCV2::algo_except& e) {
        EXPECT_EQ(e.what(), L"Not calculated");
    }
}

TEST_F(LoaderDbTest, AnAttributeThatIsNotNumericIsNotFound)
{
    // 3502 is not numeric and is not found. The load posts at error level 2 and stops with
    // algo_silent_stop.
    cmd->num_attr_incl() = {3501, 3502};
    EXPECT_THROW(Load(), zeltMSCV2::algo_silent_stop);
    EXPECT_EQ(cmd->HighestErrorLevel(), 2);
}

} // namespace
