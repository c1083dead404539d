#pragma once
// Names of PNG files that a Windows build must take exactly as the file system
// spells them: names whose characters a code page lacks, some of which the ANSI
// calls of Windows turn into a backslash, a slash or a colon ("best fit"), names the
// plain form of a path would tidy or take for a device, and names in many scripts.
// Every one is a distinct file, also where letter case is ignored.

#include <string>
#include <vector>

namespace maskpair::testing {

// Names whose look-alikes lead out of the folder, or to a device.
inline const std::vector<std::string>& hostileNames() {
  static const std::vector<std::string> names = {
      "..\u00a5parent.png",                                 // ¥: a backslash on 932
      "..\uff3cparent.png",                                 // ＼: a backslash on 1252 and 936
      "..\u20a9parent.png",                                 // ₩: a backslash on 949
      "\u00a5\u00a5localhost\u00a5share\u00a5payload.png",  // a network path on 932
      "\uff3c\uff3clocalhost\uff3cshare\uff3cpayload.png",  // the same on 1252
      "..\uff0fparent.png",                                 // ／ fullwidth solidus: a slash
      "..\u2215parent.png",                                 // ∕ division slash
      "..\u2044parent.png",                                 // ⁄ fraction slash
      "..\u2216parent.png",                                 // ∖ set minus
      "..\ufe68parent.png",                                 // ﹨ small reverse solidus
      "..\u29f5parent.png",                                 // ⧵ reverse solidus operator
      "C\uff1a\u00a5Windows\u00a5win.png",                  // ：¥ a drive letter on 932
      "C\uff1a\uff3cWindows\uff3cwin.png",                  // ：＼ the same on 1252
      "C\ua789parent.png",                                  // ꞉ modifier letter colon
      "..\uff3c..\uff3c..\uff3cescape.png",
      "con.png",  // device names in the plain form
      "NUL.png",
      "aux.png",
      "COM1.png",
      "lpt1.png",
      "prn.png",
      "CONIN$.png",
      ".png",  // dots the plain form would tidy
      "..png",
      "...png",
      " lead.png",
      "trail .png",
      "dots. .png",
  };
  return names;
}

// Names in many scripts, some of whose letters a code page shows as plainer ones
// (é as e, ß as s, Ω as O on 932) beside the plainer names themselves.
inline const std::vector<std::string>& mixedScriptNames() {
  static const std::vector<std::string> names = {
      "e.png",
      "\u00e9.png",   // é
      "e\u0301.png",  // e and a combining acute: not é
      "s.png",
      "\u00df.png",  // ß
      "O.png",
      "\u03a9.png",  // Ω
      "caf\u00e9 au lait.png",
      "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.png",  // Ελληνικά
      "\u0420\u0443\u0441\u0441\u043a\u0438\u0439.png",        // Русский
      "\u0627\u0644\u0639\u0631\u0628\u064a\u0629.png",        // العربية
      "\u05e2\u05d1\u05e8\u05d9\u05ea.png",                    // עברית
      "\u0e44\u0e17\u0e22.png",                                // ไทย
      "\u0939\u093f\u0928\u094d\u0926\u0940.png",              // हिन्दी
      "\u7b80\u4f53\u4e2d\u6587.png",                          // 简体中文
      "\u7e41\u9ad4\u4e2d\u6587.png",                          // 繁體中文
      "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.png",  // 日本語のファイル
      "\uff76\uff80\uff76\uff85.png",                          // ｶﾀｶﾅ half-width
      "\ud55c\uad6d\uc5b4.png",                                // 한국어
      "\u20ac\u2122\u2026.png",                                // €™…
      "\uff5e\u301c\u203e.png",                                // ～〜‾
      "\U0001f600 smile.png",                                  // an emoji, beyond 16 bits
      "\U00020bb7\u91ce\u5bb6.png",                            // 𠮷野家, beyond 16 bits
  };
  return names;
}

}  // namespace maskpair::testing
