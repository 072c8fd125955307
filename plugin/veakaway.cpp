// The end of a scan with a scanner installed: the Plux that must be loaded
// are loaded and registered in the scanner's process, never in the
// player's, and what it found is taken into the cache as if the player had
// registered them itself.  See veakrt.h.
#include <cstdio>
#include <cstring>

#include "plugin/pluxcache.h"
#include "plugin/pluxlib.h"
#include "plugin/pluxwire.h"
#include "plugin/veakalloc.h"
#include "plugin/veakfind.h"
#include "plugin/veakrt.h"

namespace {

VeakScanner g_scanner = nullptr;

const VeaGuid kIidRegistration = VEA_IID_REGISTRATION;

// True when the whole class-info table names a class registered with the
// registration interface: only such a Plux has registration code to run.
bool registers_itself(const std::vector<uint8_t>& table) {
    for (size_t at = 0; at + sizeof(VeaClassInfo) <= table.size(); at += sizeof(VeaClassInfo)) {
        VeaClassInfo record;
        std::memcpy(&record, table.data() + at, sizeof record);
        if (veak_guid_equal(&record.interface_id, &kIidRegistration)) return true;
    }
    return false;
}

// A Plux must be loaded when its class-info table is not cached whole, or
// when its registration has to run (new, failed last time, or asked for
// once per run, as the reconcile decided).
bool must_load(VeaDict* plux) {
    if (!plux_get_object(plux, pluxkey::PluxRef)) return false;
    std::vector<uint8_t> table;
    if (!plux_record_class_info(plux, &table)) return true;
    return plux_get_flag(plux, pluxkey::Needs) && registers_itself(table);
}

void collect(PluxCacheManager* m, std::vector<VeakScanJob>* jobs, std::vector<VeaDict*>* files) {
    plux_each(m->root, [&](VeaDict* folder) {
        plux_each(plux_get_list(folder, pluxkey::FileList), [&](VeaDict* file) {
            bool needed = false;
            plux_each(plux_get_list(file, pluxkey::PluxList),
                      [&](VeaDict* plux) { needed = needed || must_load(plux); });
            char path[VEAK_PATH_MAX];
            VeaPluxManager* manager = reinterpret_cast<VeaPluxManager*>(m);
            if (!needed || manager->vt->GetFilePath(manager, file, path, sizeof path) != VEA_OK) return;
            VeakScanJob job;
            job.path = path;
            jobs->push_back(std::move(job));
            files->push_back(file);
        });
    });
}

// Nothing of a file that is not (or not yet) known good is a provider in
// this run.  A bad file keeps its mark and its date and no Plux records;
// one not scanned makes its Plux records again at the next start.
void pass_over(VeaDict* file, bool bad) {
    plux_release_plux_records(file);
    if (bad) plux_put_flag(file, pluxkey::Bad, 1);
    else plux_put_flag(file, pluxkey::HasPlux, 0);
}

}  // namespace

void veak_set_scanner(VeakScanner scanner) { g_scanner = scanner; }
VeakScanner veak_get_scanner() { return g_scanner; }

VeaResult veak_scan_away(VeaRuntime* rt) {
    if (!g_scanner || !rt->manager) return VEA_OK;
    auto* m = reinterpret_cast<PluxCacheManager*>(rt->manager);
    std::vector<VeakScanJob> jobs;
    std::vector<VeaDict*> files;
    collect(m, &jobs, &files);
    // Told even when nothing is to be scanned, so that a scanner started
    // ahead of time can end.
    g_scanner(&jobs);
    if (jobs.empty()) return VEA_OK;
    for (size_t i = 0; i < jobs.size(); ++i) {
        VeakScanJob& job = jobs[i];
        VeaDict* file = files[i];
        if (job.outcome == VEAK_SCAN_CLEAN) {
            VeaResult r = pluxwire_decode(m, file, job.answer.data(), job.answer.size());
            if (r == VEA_OK) continue;
            if (r == VEA_E_OUT_OF_MEMORY) return r;
            job.outcome = VEAK_SCAN_BAD;
            job.cause = "gave an answer that does not hold together";
        }
        if (job.outcome == VEAK_SCAN_BAD) {
            ++rt->scan_bad;
            // Named once, when it is found: later starts pass it over quietly.
            std::fprintf(stderr, "runl6w32: the Plux \"%s\" %s; it is passed over until it changes.\n",
                         job.path.c_str(), job.cause.c_str());
        }
        pass_over(file, job.outcome == VEAK_SCAN_BAD);
    }
    return VEA_OK;
}
