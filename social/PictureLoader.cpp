/*
 * Downloads and decodes a picture on a worker, then puts it in the picture cache under a name made
 * from its address. The caller gets the PictureLoad at once and sees done set later, with either
 * ok and the sprite name or an error.
 */
#include "social/PictureLoader.h"

#include "engine/PictureCache.h"
#include "social/PictureDecoder.h"
#include "net/Http.h"
#include "net/Workers.h"

namespace zepo {

std::string downloadedSpriteName(const std::string& url) { return "web:" + url; }

std::shared_ptr<PictureLoad> loadPicture(engine::Device& d, const std::string& url) {
  struct Decoded {
    std::optional<Picture> picture;
    std::string error;
  };
  auto load = std::make_shared<PictureLoad>();
  engine::Device* dev = &d;
  // Ended once in the completion function, for failures too, so the two calls stay paired.
  d.beginNetActivity();
  net::workers(d).run<Decoded>(
      d,
      [url](const std::atomic<bool>& stop) {
        Decoded out;
        auto req = net::HttpRequest::get(url);
        req.maxBytes = kMaxPictureBytes;
        net::HttpResponse res = net::perform(req, &stop);
        if (!res.ok()) {
          out.error = res.error;
          return out;
        }
        out.picture = decodePicture(res.body, &out.error);
        // Must run on the worker itself, because it frees per-thread data.
        endPictureDecoding();
        return out;
      },
      [load, dev, url](Decoded r) {
        dev->endNetActivity();
        load->done = true;
        if (!r.picture) {
          load->error = r.error;
          return;
        }
        load->sprite = downloadedSpriteName(url);
        dev->context<PictureCache>().put(load->sprite, std::move(*r.picture));
        load->ok = true;
      });
  return load;
}

}  // namespace zepo
