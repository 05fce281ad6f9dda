// Placeholder translation unit for a deliverable whose code has not been written yet.
namespace {
[[maybe_unused]] constexpr int kEmptyShell = 0;
}
