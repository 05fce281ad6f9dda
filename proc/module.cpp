// The module entry of costproc: the host calls mcn_main once after loading the module and
// then the procedure entry costproc once per step.
#include "proc/callback_table.h"
#include "proc/host_access.h"
#include "proc/module.h"

#include <cstring>

namespace proc {

OrvikHostBlock* v_global_gcb_anchor = nullptr;
void* v_global_second_anchor = nullptr;
const OrvikExtensionHandle* Exported_QuixHandle = nullptr;

} // namespace proc

namespace {

// The procedure-name table: empty.
const unsigned char mcn_pcns[16] = {};

const char kNotice[] = "costproc: the cost-model procedure of the Orvik host";
const char kVersionLabel[] = "costproc 324";
const char kBuildPath[] = "proc/";
const char kModuleNames[] = "costproc allocore eqsolver";
const char kDescription[] = "Orvik procedure ZELT: cost-model calculation, verification and facts";

OrvikModuleDescriptor MakeDescriptor()
{
    OrvikModuleDescriptor d{};
    std::memcpy(d.tag, ORVIK_IMAGE_TAG, sizeof d.tag);
    d.tagValue = ORVIK_IMAGE_TAG_VALUE;
    d.release = "324";
    d.build = "orvik";
    d.buildDate = __DATE__;
    d.procedureNames = mcn_pcns;
    d.notice = kNotice;
    std::memcpy(d.revision, "001", 4);
    return d;
}

const OrvikModuleDescriptor vi_mcn = MakeDescriptor();

const OrvikVersionRecord kVersionRecord = {kVersionLabel, kBuildPath, kModuleNames, kDescription};

} // namespace

extern "C" const OrvikModuleDescriptor* mcn_main(OrvikHostBlock* anchor, void* second)
{
    proc::v_global_gcb_anchor = anchor;
    proc::v_global_second_anchor = second;
    himodcn(nullptr);
    proc::Exported_QuixHandle = anchor ? anchor->extension : nullptr;
    // Memory of the engine's pool belongs to the host that created it.
    proc::g_memreb = nullptr;
    return &vi_mcn;
}

extern "C" void* quixvercn1(void* buffer)
{
    if (buffer)
        std::memcpy(buffer, &kVersionRecord, sizeof kVersionRecord);
    return buffer;
}

extern "C" void* himodcn(void* pointer) { return pointer; }
