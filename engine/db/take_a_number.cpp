/*
 * Hands out new ids from a block reserved in the model's TakeANumber table. GetANumber calls
 * LoadCurrentNo first, which reads the group's NextNumber only on the first call. Whenever the
 * next id has reached the block end, it writes NextNumber forward by kBlockSize and moves the
 * block there. The three statics are shared by every caller, and Reset returns them to the unread
 * state.
 */
#include "engine/db/take_a_number.h"

#include "engine/db/model_query.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/text_conv.h"

#include <utility>

using CALCSTL::StringStream;

long cTakeANumber::nId = 0;
long cTakeANumber::nMaxId = 0;
bool cTakeANumber::nLoaded = false;

namespace {

// " WHERE PropertyGroupName= '<group>'", the group's quotes doubled.
void AppendGroupCondition(StringStream& sql, const std::wstring& group)
{
    sql << " WHERE PropertyGroupName= '";
    AppendWide(sql, SqlLiteral(group).c_str());
    sql << "'";
}

} // namespace

long cTakeANumber::GetANumber(long modelId, std::wstring group)
{
    LoadCurrentNo(modelId, std::move(group));
    // LoadCurrentNo leaves nId below nMaxId, so the id returned lies inside the reserved block.
    return nId++;
}

void cTakeANumber::LoadCurrentNo(long modelId, std::wstring group)
{
    const model_table table(modelId, L"TakeANumber", nullptr);
    if (!nLoaded) {
        StringStream sql;
        sql << "SELECT NextNumber FROM " << table;
        AppendGroupCondition(sql, group);
        CModelQuery query;
        query.OpenRowset(sql);
        bool found = false;
        long next = 0;
        // The last row wins.
        while (query.MoveNext() == 0) {
            found = !query.IsNull(1);
            if (found)
                query.GetValue(1, &next);
        }
        query.Close();
        if (!found) {
            std::wstring name;
            LocaleToWide(table.c_str(), name);
            const std::wstring text = L"No next number of the group '" + group + L"' in " + name;
            throw CZELTProcException(kSqlRefused, text.c_str());
        }
        // Both start at the value read, so the check below reserves a block at once: NextNumber
        // 5000 writes 6000 and hands out 5000 to 5999.
        nId = next;
        nMaxId = next;
    }
    if (nId >= nMaxId) {
        const long blockEnd = nMaxId + kBlockSize;
        StringStream sql;
        sql << "UPDATE " << table << " SET NextNumber = " << blockEnd;
        AppendGroupCondition(sql, group);
        CModelQuery update;
        update.Execute(WideStatement(sql).c_str());
        // The block is handed out only once the table has been advanced past it.
        nId = nMaxId;
        nMaxId = blockEnd;
    }
    nLoaded = true;
}

void cTakeANumber::Reset()
{
    nId = 0;
    nMaxId = 0;
    nLoaded = false;
}
