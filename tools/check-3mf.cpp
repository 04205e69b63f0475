// Opens a 3MF package with lib3mf, the reference reader of the format, and prints what it found
// as one line of JSON: the test suite compares that with what the page meant to write.
#include <Model/COM/NMR_DLLInterfaces.h>

#include <cstdio>
#include <string>

using namespace NMR;

namespace {

// Totals over the whole package. The vertex and triangle sums are unsigned long, matching the %lu
// in the final printf.
struct Counts {
    unsigned meshes = 0, components_objects = 0, components = 0, items = 0;
    unsigned long vertices = 0, triangles = 0;
    unsigned base_groups = 0, bases = 0, warnings = 0;
};

bool ok(LIB3MFRESULT r) { return r == LIB3MF_OK; }

// Calls visit on each resource and releases the iterator at the end, so callers must not release
// it again. Each resource is released right after its visit, so visit must not keep the pointer. A
// failed step forward ends the walk just as the last element does.
template <typename Visit>
bool each(PLib3MFModelResourceIterator* it, Visit visit) {
    BOOL more = false;
    while (ok(lib3mf_resourceiterator_movenext(it, &more)) && more) {
        PLib3MFModelResource* r = nullptr;
        if (!ok(lib3mf_resourceiterator_getcurrent(it, &r))) return false;
        visit(r);
        lib3mf_release(r);
    }
    lib3mf_release(it);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for wrong usage, 3 when the library cannot set up a model and reader, 1 for a
    // file it cannot read, 0 after a full report.
    if (argc != 2) {
        std::fprintf(stderr, "usage: check-3mf FILE.3mf\n");
        return 2;
    }
    PLib3MFModel* model = nullptr;
    PLib3MFModelReader* reader = nullptr;
    if (!ok(lib3mf_createmodel(&model)) || !ok(lib3mf_model_queryreader(model, "3mf", &reader))) return 3;
    if (!ok(lib3mf_reader_readfromfileutf8(reader, argv[1]))) {
        // Even a refused file yields one line of JSON on standard output, so a caller can parse
        // the answer either way.
        std::printf("{\"error\":\"unreadable\"}\n");
        return 1;
    }
    Counts c;
    DWORD warnings = 0;
    // Warnings are gathered during reading, so the count is asked for afterwards.
    lib3mf_reader_getwarningcount(reader, &warnings);
    c.warnings = warnings;

    PLib3MFModelResourceIterator* it = nullptr;
    // Each mesh object counts once, however many build items or components refer to it. Two meshes
    // of 8 vertices add 16.
    if (ok(lib3mf_model_getmeshobjects(model, &it)))
        each(it, [&](PLib3MFModelResource* r) {
            DWORD v = 0, t = 0;
            lib3mf_meshobject_getvertexcount(r, &v);
            lib3mf_meshobject_gettrianglecount(r, &t);
            c.meshes++;
            c.vertices += v;
            c.triangles += t;
        });
    if (ok(lib3mf_model_getcomponentsobjects(model, &it)))
        each(it, [&](PLib3MFModelResource* r) {
            DWORD n = 0;
            lib3mf_componentsobject_getcomponentcount(r, &n);
            c.components_objects++;
            c.components += n;
        });
    if (ok(lib3mf_model_getbasematerials(model, &it)))
        each(it, [&](PLib3MFModelResource* r) {
            DWORD n = 0;
            lib3mf_basematerial_getcount(r, &n);
            c.base_groups++;
            c.bases += n;
        });
    PLib3MFModelBuildItemIterator* items = nullptr;
    // Build items are only stepped over, never fetched, so the iterator is the one thing to
    // release here.
    if (ok(lib3mf_model_getbuilditems(model, &items))) {
        BOOL more = false;
        while (ok(lib3mf_builditemiterator_movenext(items, &more)) && more) c.items++;
        lib3mf_release(items);
    }
    std::printf(
        "{\"meshes\":%u,\"componentsObjects\":%u,\"components\":%u,\"items\":%u,\"vertices\":%lu,\"triangles\":%lu,"
        "\"baseGroups\":%u,\"bases\":%u,\"warnings\":%u}\n",
        c.meshes, c.components_objects, c.components, c.items, c.vertices, c.triangles, c.base_groups, c.bases,
        c.warnings);
    lib3mf_release(reader);
    lib3mf_release(model);
    return 0;
}
