// The one export of the decoding library (libZantDecode.so): the engine
// loads the library on first use and makes its decoding paths here.
#include "media_path.h"

extern "C" {

__attribute__((visibility("default"))) zantsim::MediaPath* ZantCreateDecodingPath(
    const zantsim::DecodingOptions* options);

zantsim::MediaPath* ZantCreateDecodingPath(const zantsim::DecodingOptions* options) {
  return zantsim::createDecodingPathInModule(options ? *options : zantsim::DecodingOptions{}).release();
}

}  // extern "C"
