/*
 * Holds one JavaScript text that gives a bare engine context a small set of globals, and hands it
 * out through a single function. The text is a function called at once with globalThis, so its
 * helpers, such as the Base64 alphabet that atob and btoa share, stay local while assignments to
 * its parameter become globals. The decoder turns code points into UTF-16 units, with U+1F600
 * becoming D83D DE00, and joins them in pieces of about 4096, because String.fromCharCode.apply
 * passes every unit as an argument and engines bound the argument count. The text must be
 * evaluated before a program that uses these globals.
 */
#include "native_js/shims.hpp"

namespace native_js::jsc {
namespace {

// Plain assignments on the global object, so a program may still replace any of them.
// The decoder does not check continuation bytes (the scripts only decode what they encoded);
// a lead byte that would make a code point past U+10FFFF yields U+FFFD instead of throwing.
constexpr std::string_view kShims = R"js((function (g) {
  var noop = function () {};
  g.console = { log: noop, warn: noop, error: noop, info: noop, debug: noop };
  g.self = g;
  var B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

  g.TextEncoder = class TextEncoder {
    encode(s = '') {
      var out = [];
      for (var ch of String(s)) {
        var c = ch.codePointAt(0);
        if (c < 0x80) {
          out.push(c);
        } else if (c < 0x800) {
          out.push(0xc0 | (c >> 6), 0x80 | (c & 63));
        } else if (c < 0x10000) {
          out.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
        } else {
          out.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
        }
      }
      return new Uint8Array(out);
    }
  };

  g.TextDecoder = class TextDecoder {
    constructor(label = 'utf-8') {
      this.encoding = String(label).toLowerCase();
    }
    decode(input) {
      var bytes = ArrayBuffer.isView(input)
        ? new Uint8Array(input.buffer, input.byteOffset, input.byteLength)
        : input ? new Uint8Array(input) : new Uint8Array(0);
      var units = [], parts = [], n = bytes.length, i = 0;
      var flush = function () {
        parts.push(String.fromCharCode.apply(null, units));
        units = [];
      };
      if (this.encoding !== 'utf-8' && this.encoding !== 'utf8') {
        for (; i < n; i++) {
          units.push(bytes[i]);
          if (units.length >= 4096) flush();
        }
      } else {
        while (i < n) {
          var b = bytes[i++], c, more;
          if (b < 128) { c = b; more = 0; }
          else if (b < 224) { c = b & 31; more = 1; }
          else if (b < 240) { c = b & 15; more = 2; }
          else { c = b & 7; more = 3; }
          for (; more > 0; more--) c = (c << 6) | (bytes[i++] & 63);
          if (c < 0x10000) {
            units.push(c);
          } else if (c <= 0x10ffff) {
            c -= 0x10000;
            units.push(0xd800 | (c >> 10), 0xdc00 | (c & 1023));
          } else {
            units.push(0xfffd);
          }
          if (units.length >= 4096) flush();
        }
      }
      flush();
      return parts.join('');
    }
  };

  g.atob = function (s) {
    var text = String(s).replace(/=+$/, ''), out = '', acc = 0, bits = 0;
    for (var i = 0; i < text.length; i++) {
      var v = B64.indexOf(text.charAt(i));
      if (v < 0) continue;
      acc = (acc << 6) | v;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += String.fromCharCode((acc >> bits) & 255);
        acc &= (1 << bits) - 1;
      }
    }
    return out;
  };

  g.btoa = function (s) {
    var text = String(s), out = '';
    for (var i = 0; i < text.length; i += 3) {
      var two = i + 1 < text.length, three = i + 2 < text.length;
      var n = (text.charCodeAt(i) << 16) | ((two ? text.charCodeAt(i + 1) : 0) << 8) |
              (three ? text.charCodeAt(i + 2) : 0);
      out += B64.charAt((n >> 18) & 63) + B64.charAt((n >> 12) & 63) +
             (two ? B64.charAt((n >> 6) & 63) : '=') + (three ? B64.charAt(n & 63) : '=');
    }
    return out;
  };

  g.navigator = { userAgent: 'Korvane native geometry' };
  g.structuredClone = function (x) { return JSON.parse(JSON.stringify(x)); };
  g.performance = { now: function () { return Date.now(); } };
})(globalThis);
)js";

}  // namespace

// The view refers to a string literal with static storage, so it stays valid for the whole run and
// the caller has nothing to free. No state is kept here: the globals live in the context that
// evaluates the text, so each new context needs its own evaluation. Evaluating it again in the
// same context would overwrite whatever a program had put in place of a shim. As a worked case,
// btoa('M') answers 'TQ=='.
std::string_view shim_script() { return kShims; }

}  // namespace native_js::jsc
