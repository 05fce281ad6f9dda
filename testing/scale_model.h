// A generated cost model of any size in the model database, made by the server itself from
// number sequences: resources with entered costs, two layers of activities and cost objects,
// reciprocal pairs of activities (one cycle per 700 accounts), evenly assigned and
// quantity-based drivers. Its per-model tables are copies of the sample model's (model 40), so
// they carry the same keys. Every cost ends at a cost object, so a calculation conserves it:
// the cost objects' costs add up to the entered costs.
#ifndef ORVIK_TESTING_SCALE_MODEL_H
#define ORVIK_TESTING_SCALE_MODEL_H

#include <string>

#include "host/odbc/connection.h"

namespace orvik::testing {

struct ScaleModel {
    long model = 70;
    long accounts = 1000;
    long flows = 10000;  // entered cost elements and assignments together
    short period = 3;
    short scenario = 1;

    long Resources() const { return accounts / 10; }
    long Cycles() const;
    // "M<model>_<table>".
    std::string Table(const char* name) const;
    // The folder path a LOAD names it by ("Scale\Scale <model>").
    std::string Path() const;
};

// Drops and recreates the model's tables and rows (its workspace entries, options and period
// pair included); throws std::runtime_error with the failing statement.
void CreateScaleModel(odbc::Connection& db, const ScaleModel& model);
// Removes the model's tables and rows.
void DropScaleModel(odbc::Connection& db, const ScaleModel& model);

}  // namespace orvik::testing

#endif
