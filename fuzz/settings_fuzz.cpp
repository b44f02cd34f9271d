// The settings store read from a file of any content: the main window's
// settings fields at first show, their validation, and what a save writes
// reads back the same. The store helper also reads any key and value name.

#include "core/settingsfields.h"
#include "core/settingsprocedure.h"
#include "core/sharedstate.h"
#include "core/strings4.h"
#include "fuzzsupport.h"
#include "support/recordinghotkeys.h"
#include "support/recordingmessageboxes.h"

#include <QDir>
#include <QFile>

using namespace qv;

namespace {

struct Read {
    SharedState state;
    SettingsFields fields;
    test::RecordingMessageBoxes boxes;
    test::RecordingHotKeys hotkeys;
    SettingsProcedure procedure;

    explicit Read(const SettingsFiles& files) : procedure(state, fields, boxes, hotkeys, files) {
        procedure.readAtFirstShow();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QDir root(fuzz::scratchDirectory());
    // A fresh directory each time: the settings library caches files by
    // name and would not always see a rewrite within the same second.
    static int run = 0;
    const QString dir = root.filePath(QString::number(run++));
    QDir().mkpath(dir);
    const SettingsFiles files = SettingsFiles::inDirectory(dir);

    FuzzedDataProvider input(data, size);
    const QString key = fuzz::nextPart(input, 128);
    const QString name = fuzz::nextPart(input, 128);
    const QByteArray ini = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());
    {
        QFile file(files.user);
        QV_FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    QFile::copy(files.user, files.machine);

    {
        strings4 store(files);
        for (RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
            store.setroot(root);
            if (store.openkey(key, false)) {
                store.selectvalue(name);
                (void)store.readstring(true);
                (void)store.readint();
                (void)store.valueexists(name);
            }
        }
    }

    Read first(files);
    const SettingsFields& fields = first.fields;
    QV_FUZZ_CHECK(fields.shortcutname.index ==
                  fields.shortcutname.items.indexOf(fields.shortcutname.text));
    if (first.procedure.save()) {
        Read again(files);
        QV_FUZZ_CHECK(again.fields.acltime.text == fields.acltime.text);
        QV_FUZZ_CHECK(again.fields.redialtime.text == fields.redialtime.text);
        QV_FUZZ_CHECK(again.fields.shortcutname.text == fields.shortcutname.text);
        QV_FUZZ_CHECK(again.fields.aclcheck.checked == fields.aclcheck.checked);
        QV_FUZZ_CHECK(again.fields.redialcheck.checked == fields.redialcheck.checked);
        QV_FUZZ_CHECK(again.fields.shortcutkeycheck.checked == fields.shortcutkeycheck.checked);
        QV_FUZZ_CHECK(again.fields.acldelcheck.checked == fields.acldelcheck.checked);
    }
    QDir(dir).removeRecursively();
    return 0;
}
