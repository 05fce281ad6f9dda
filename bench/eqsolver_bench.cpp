// The equation solver module against bare KLU on matrices shaped like the reciprocal cycles of
// cost models, for 1, 10 and 100 right-hand sides.
//
// Module: the built eqsolver module's object, made fresh for each run as the host does per
// cycle, solving one unit right-hand side per entry account (its check, cleaning, analysis,
// factorisation, kept matrix and residual check included). Bare KLU: analysis and
// factorisation once on the already clean matrix, then the solves. Goal P3: the module takes
// at most 1.5 times the bare time. A random single cycle of 10^5 unknowns, which KLU cannot
// factorise in reasonable time or memory, shows the time of the module's fallback.
#include "abi/eqsolver.h"
#include "abi/host.h"
#include "bench/bench_support.h"
#include "host/eqsolver/sparse_solver.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <klu.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kTolerance = 1e-12;
constexpr int kIterations = 1000;
constexpr double kGoal = 1.5;

struct Matrix {
    int n = 0;
    std::vector<int> starts{0};
    std::vector<int> rows;
    std::vector<double> values;
};

// Cycles of `size` accounts each (n in all): every account passes `share` of its cost to the
// next account of its cycle and to `extra` others of it at random; a clean matrix I - shares.
Matrix Cycles(int n, int size, int extra, double share, unsigned seed)
{
    std::mt19937 random(seed);
    Matrix m;
    m.n = n;
    std::vector<int> to;
    for (int j = 0; j < n; ++j) {
        const int first = j / size * size;
        const int length = std::min(size, n - first);
        to.assign({first + (j - first + 1) % length});
        for (int k = 0; k < extra; ++k)
            to.push_back(first + static_cast<int>(random() % static_cast<unsigned>(length)));
        to.push_back(j);
        std::sort(to.begin(), to.end());
        to.erase(std::unique(to.begin(), to.end()), to.end());
        const double each = share / static_cast<double>(to.size() - 1);
        for (int i : to) {
            m.rows.push_back(i);
            m.values.push_back(i == j ? 1.0 : -each);
        }
        m.starts.push_back(static_cast<int>(m.rows.size()));
    }
    return m;
}

// Every account passes 90 % of its cost to its `width` neighbours on either side.
Matrix Band(int n, int width)
{
    Matrix m;
    m.n = n;
    for (int j = 0; j < n; ++j) {
        const int low = std::max(0, j - width);
        const int high = std::min(n - 1, j + width);
        for (int i = low; i <= high; ++i) {
            m.rows.push_back(i);
            m.values.push_back(i == j ? 1.0 : -0.9 / (high - low));
        }
        m.starts.push_back(static_cast<int>(m.rows.size()));
    }
    return m;
}

struct Shape {
    const char* name;
    Matrix (*make)();
};

const std::vector<Shape>& Shapes()
{
    static const std::vector<Shape> shapes = {
        {"cycles of 20, 10^6 unknowns", [] { return Cycles(1000000, 20, 3, 0.9, 1); }},
        {"cycles of 20, 10^5 unknowns", [] { return Cycles(100000, 20, 3, 0.9, 2); }},
        {"blocks of 300, 10^5 unknowns", [] { return Cycles(99900, 300, 3, 0.9, 3); }},
        {"band, 10^6 unknowns", [] { return Band(1000000, 2); }},
        {"one cycle of 2000 unknowns", [] { return Cycles(2000, 2000, 3, 0.9, 4); }},
    };
    return shapes;
}

const Matrix& ShapeMatrix(size_t shape)
{
    static std::map<size_t, Matrix> made;
    auto it = made.find(shape);
    if (it == made.end())
        it = made.emplace(shape, Shapes()[shape].make()).first;
    return it->second;
}

const Matrix& FallbackMatrix()
{
    static const Matrix m = Cycles(100000, 100000, 3, 0.999, 5);
    return m;
}

// The entry accounts of one run: spread over the matrix.
int Entry(const Matrix& m, int k, int count)
{
    return static_cast<int>(static_cast<long>(m.n) * k / count);
}

// ---- the module, as the host holds it ----------------------------------------------------------

EqSolverObject* CreateSolver()
{
    static OrvikExtensionCreateFn create = [] {
        void* module = dlopen(ORVIK_EQSOLVER_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!module)
            throw std::runtime_error(std::string("cannot load the module: ") + dlerror());
        return reinterpret_cast<OrvikExtensionCreateFn>(dlsym(module, ORVIK_EXTENSION_ENTRY));
    }();
    return static_cast<EqSolverObject*>(create());
}

void RunModule(const Matrix& m, int rhsCount)
{
    EqSolverObject* solver = CreateSolver();
    std::vector<double> b(static_cast<size_t>(m.n), 0.0);
    std::vector<double> x(static_cast<size_t>(m.n), 0.0);
    for (int k = 0; k < rhsCount; ++k) {
        const int entry = Entry(m, k, rhsCount);
        b[entry] = 1.0;
        int report = 0;
        double residual = 0.0;
        const int rc = solver->solve(kTolerance, kIterations, m.n, m.n, m.values.data(),
                                     m.rows.data(), m.starts.data(), b.data(), x.data(),
                                     &report, &residual);
        if (rc != EQSOLVER_SOLVED)
            throw std::runtime_error("the module answered " + std::to_string(rc));
        benchmark::DoNotOptimize(x.data());
        b[entry] = 0.0;
    }
    solver->release(solver);
}

void RunBare(const Matrix& m, int rhsCount)
{
    klu_common common;
    klu_defaults(&common);
    auto* starts = const_cast<int*>(m.starts.data());
    auto* rows = const_cast<int*>(m.rows.data());
    auto* values = const_cast<double*>(m.values.data());
    klu_symbolic* symbolic = klu_analyze(m.n, starts, rows, &common);
    klu_numeric* numeric = symbolic ? klu_factor(starts, rows, values, symbolic, &common) : nullptr;
    if (!numeric)
        throw std::runtime_error("bare KLU failed: " + std::to_string(common.status));
    std::vector<double> x(static_cast<size_t>(m.n), 0.0);
    for (int k = 0; k < rhsCount; ++k) {
        std::fill(x.begin(), x.end(), 0.0);
        x[Entry(m, k, rhsCount)] = 1.0;
        klu_solve(symbolic, numeric, m.n, 1, x.data(), &common);
        benchmark::DoNotOptimize(x.data());
    }
    klu_free_numeric(&numeric, &common);
    klu_free_symbolic(&symbolic, &common);
}

// How many matrices the solver core prepares for one run: the same calls the module's object
// forwards to it.
long Preparations(const Matrix& m, int rhsCount)
{
    orvik::eqsolver::SparseSolver solver;
    std::vector<double> b(static_cast<size_t>(m.n), 0.0);
    std::vector<double> x(static_cast<size_t>(m.n), 0.0);
    for (int k = 0; k < rhsCount; ++k) {
        const int entry = Entry(m, k, rhsCount);
        b[entry] = 1.0;
        solver.Solve(kTolerance, kIterations, m.n, m.n, m.values.data(), m.rows.data(),
                     m.starts.data(), b.data(), x.data(), nullptr, nullptr);
        b[entry] = 0.0;
    }
    return solver.Preparations();
}

std::string CaseName(const char* side, size_t shape, int rhsCount)
{
    return std::string(side) + "/" + std::to_string(shape) + "/" + std::to_string(rhsCount);
}

} // namespace

int main(int argc, char** argv)
{
    const int rhsCounts[] = {1, 10, 100};
    using Side = std::pair<const char*, void (*)(const Matrix&, int)>;
    for (size_t shape = 0; shape < Shapes().size(); ++shape) {
        for (int rhs : rhsCounts) {
            for (const Side& side : {Side{"Module", &RunModule}, Side{"Bare", &RunBare}}) {
                const auto run = side.second;
                benchmark::RegisterBenchmark(CaseName(side.first, shape, rhs).c_str(),
                                             [shape, rhs, run](benchmark::State& state) {
                                                 const Matrix& m = ShapeMatrix(shape);
                                                 for (auto _ : state)
                                                     run(m, rhs);
                                             })
                    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
            }
        }
    }
    benchmark::RegisterBenchmark("Fallback/random/1", [](benchmark::State& state) {
        for (auto _ : state)
            RunModule(FallbackMatrix(), 1);
    })->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

    orvik::bench::MedianReporter reporter;
    if (!orvik::bench::RunInterleaved(argc, argv, reporter))
        return 1;

    std::printf("\n");
    for (size_t shape = 0; shape < Shapes().size(); ++shape) {
        for (int rhs : rhsCounts) {
            const auto module = reporter.medians.find(CaseName("Module", shape, rhs));
            const auto bare = reporter.medians.find(CaseName("Bare", shape, rhs));
            if (module == reporter.medians.end() || bare == reporter.medians.end() ||
                bare->second <= 0)
                continue;
            const double ratio = module->second / bare->second;
            const long factorisations = Preparations(ShapeMatrix(shape), rhs);
            char what[160];
            std::snprintf(what, sizeof what,
                          "eqsolver/bare KLU time ratio [%s, %d right-hand side%s, %ld factorisation%s]",
                          Shapes()[shape].name, rhs, rhs == 1 ? "" : "s", factorisations,
                          factorisations == 1 ? "" : "s");
            orvik::bench::Goal("GOAL P3", what, ratio, "<=", kGoal);
        }
    }
    const auto fallback = reporter.medians.find("Fallback/random/1");
    if (fallback != reporter.medians.end())
        std::printf("eqsolver fallback (BiCGSTAB) on a random cycle of 10^5 unknowns, column "
                    "sums 0.999, 1 right-hand side: %.0f ms\n",
                    fallback->second);
    benchmark::Shutdown();
    return 0;
}
