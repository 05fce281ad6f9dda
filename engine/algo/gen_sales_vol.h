// CGenSalesVolAsgnAlgorithm: the assignments of sales-volume drivers, which are not stored but
// generated once per calculation before the first driver sequence. Every account whose driver
// is a sales-volume driver (type 7) gets an assignment to every other account with a sold
// quantity whose dimension members agree with its own on the dimensions of module 4; the
// destination's sold quantity is the driver quantity. A member id of 0 or 1 on the source's
// side matches every member, so a source whose member is 1 in a matching dimension reaches,
// through that dimension, only the destinations that carry member 1 there.
//
// CDimensionSignatureMap indexes the accounts with a sold quantity by member, so that the
// candidates of a source are found without scanning all accounts.
#ifndef ORVIK_ENGINE_ALGO_GEN_SALES_VOL_H
#define ORVIK_ENGINE_ALGO_GEN_SALES_VOL_H

#include "engine/algo/algorithm.h"
#include "engine/model/model.h"

#include <map>
#include <set>
#include <vector>

class CDimensionSignatureMap {
public:
    void Clear() { m_mapMembers.clear(); }
    // Adds the account under its member at each position of its member vector (a member of 0,
    // or a position the vector does not reach, adds nothing).
    void AddAccount(const CAccount& account, const std::vector<long>& positions);
    // The accounts that carry the member; the empty set for a member none carries.
    const std::set<long>& GetAccountSet(long member) const;
    bool DoesAccountUseDimMember(long account, long member) const;

private:
    std::map<long, std::set<long>> m_mapMembers;
    std::set<long> m_setEmpty;
};

class CGenSalesVolAsgnAlgorithm : public CAlgorithm {
public:
    // The module whose dimensions sources and destinations must agree on.
    static constexpr long kMatchingModule = 4;

    // The calculation passes message number 3133.
    CGenSalesVolAsgnAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                              CEquationAdaptor& adaptor, const long messageId);

    // Generates the assignments of a source account.
    void VisitAccount(CAccount& source) override;

    void OnInitialize() override;
    // The matching dimensions and the signature map.
    void OnPreCalculate() override;
    void OnCalculate() override;
    void OnPostCalculate() override;

    // The account's driver is a sales-volume driver of the model.
    bool IsSource(const CAccount& account) const;
    // The account has a sold quantity.
    bool IsDestination(const CAccount& account) const;
    // Another account whose member matches in every matching dimension: the source's member is
    // 0 or 1 (compared as unsigned numbers) or equals the destination's.
    bool DoesSourceMatchDestination(const CAccount& source, const CAccount& destination) const;

    const std::vector<long>& MatchingDimensions() const { return m_vecMatchingDims; }
    const CDimensionSignatureMap& SignatureMap() const { return m_oSignatureMap; }

private:
    CDimensionSignatureMap m_oSignatureMap;
    std::vector<long> m_vecMatchingDims;
};

#endif // ORVIK_ENGINE_ALGO_GEN_SALES_VOL_H
