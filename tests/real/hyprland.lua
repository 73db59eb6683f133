-- The test session: nothing that costs rendering time under emulation.
hl.config({
    animations = { enabled = false },
    decoration = { rounding = 0, shadow = { enabled = false }, blur = { enabled = false } },
    misc = { disable_hyprland_logo = true, force_default_wallpaper = 0 },
})
-- A small screen: every frame is drawn by a software renderer under emulation.
hl.monitor({ output = "", mode = "640x480", position = "auto", scale = 1 })
