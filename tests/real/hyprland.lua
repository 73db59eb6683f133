-- The test session: nothing that costs rendering time under emulation.
hl.config({
    animations = { enabled = false },
    decoration = { rounding = 0, shadow = { enabled = false }, blur = { enabled = false } },
    misc = { disable_hyprland_logo = true, force_default_wallpaper = 0 },
})
-- A small screen: every frame is drawn by a software renderer under emulation.
hl.monitor({ output = "", mode = "640x480", position = "auto", scale = 1 })
-- The README's key bindings, which the scenarios press through the guest's
-- keyboard, the man page's form of the one for the workspace on screen, and
-- two whose runs fail (hyprctl on PATH, but no gojq).
hl.bind("SUPER + ALT + 2", hl.dsp.exec_cmd("trelka 1 2"))
hl.bind("SUPER + CTRL + 3", hl.dsp.exec_cmd("morvalen 1 3"))
hl.bind("SUPER + ALT + 0", hl.dsp.exec_cmd("trelka \"$(hyprctl activeworkspace -j | gojq .id)\" 10"))
hl.bind("SUPER + ALT + 7", hl.dsp.exec_cmd(
    "trelka \"$(hyprctl activeworkspace -j | gojq .id)\" 10"))
hl.bind("SUPER + ALT + 9", hl.dsp.exec_cmd("PATH=/share/nogojq /share/bin/trelka 1 2"))
hl.bind("SUPER + ALT + 8", hl.dsp.exec_cmd("export PATH=/share/nogojq:/share/bin; trelka \"$(hyprctl activeworkspace -j | gojq .id)\" 10"))
