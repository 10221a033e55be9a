// Deployment::fromJsonText over any bytes: a deployment with six video and four live sources, or
// MivoError.

#include "core/runtime/deployment.h"
#include "core/runtime/errors.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        const Deployment d = Deployment::fromJsonText(fuzzBytes(data, size), QStringLiteral("fuzz.json"));
        FUZZ_CHECK(d.videoSources.size() == 6 && d.liveSources.size() == 4, QString());
    } catch (const MivoError &) {
    }
    return 0;
}
