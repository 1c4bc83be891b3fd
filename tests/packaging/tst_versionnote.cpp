// The version a host reads from the loaded plug-in without a fifth export:
// the ELF note of owner "r11ph" in the library's PT_NOTE segments.
#include <QTest>

#include <dlfcn.h>
#include <link.h>

namespace {

// Handed through the void pointer of dl_iterate_phdr: base goes in, the versions found come out.
struct NoteSearch {
    ElfW(Addr) base = 0; // where the plug-in is loaded
    QByteArrayList versions;
};

// Rounds up to the 4-byte steps of note fields: "r11ph" with its final zero is 6 bytes and takes
// 8.
constexpr size_t padded(size_t size)
{
    return (size + 3) & ~size_t(3);
}

int visitObject(dl_phdr_info *info, size_t, void *data)
{
    auto *search = static_cast<NoteSearch *>(data);
    // Zero moves on to the next loaded object. The 1 returned below stops the walk and becomes the
    // result of dl_iterate_phdr, which the test checks to know that the plug-in was met.
    if (info->dlpi_addr != search->base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE)
            continue;
        const char *at = reinterpret_cast<const char *>(info->dlpi_addr + segment.p_vaddr);
        const char *end = at + segment.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto *header = reinterpret_cast<const ElfW(Nhdr) *>(at);
            const char *name = at + sizeof(ElfW(Nhdr));
            const char *desc = name + padded(header->n_namesz);
            if (header->n_type == NT_VERSION && header->n_namesz == sizeof "r11ph" && qstrcmp(name, "r11ph") == 0)
                search->versions.append(QByteArray(desc, qstrnlen(desc, header->n_descsz)));
            at = desc + padded(header->n_descsz);
        }
    }
    return 1;
}

} // namespace

class tst_VersionNote : public QObject {
    Q_OBJECT

private slots:
    void loadedPluginCarriesTheProjectVersion()
    {
        void *handle = dlopen(R11PH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(handle, dlerror());
        link_map *map = nullptr;
        QCOMPARE(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
        NoteSearch search;
        search.base = map->l_addr;
        QCOMPARE(dl_iterate_phdr(visitObject, &search), 1);
        // The versions are copies of the bytes, so they outlive the unloading.
        dlclose(handle);
        // Comparing whole lists also demands exactly one such note.
        QCOMPARE(search.versions, QByteArrayList {R11_PROJECT_VERSION});
    }
};

QTEST_APPLESS_MAIN(tst_VersionNote)
#include "tst_versionnote.moc"
