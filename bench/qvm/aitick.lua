-- The frame of aitick.qsc in Lua 5.4, written as a Lua programmer would: a numeric for loop and
-- locals instead of the host's variables, predicates that return booleans. The natives are the
-- same C functions over the same world, registered as globals by aitick_bench (as is ACTORS).
local ACTORS = ACTORS

function Tick(frame)
  for i = 0, ACTORS - 1 do
    local h = GetHealth(i)
    if StateIs(i, "dead") then
      if GetTimer(i) > 40 then Respawn(i, (i * 37) & 255, (i * 91) & 255, "patrol")
      else SetTimer(i, GetTimer(i) + 1) end
    elseif h <= 0 then
      SetState(i, "dead")
      SetTimer(i, 0)
    else
      local d = GetDistance(i)
      if h < 25 and d < 48 then
        SetState(i, "flee")
        MoveTo(i, GetX(i) * 2 - PlayerX(), GetY(i) * 2 - PlayerY(), 3)
      elseif d < 16 and CanSee(i) and GetAmmo(i) > 0 then
        SetState(i, "attack")
        Fire(i, 8 + (h > 50 and 4 or 0), d // 2, frame & 3, "rifle")
      elseif d < 48 or (StateIs(i, "chase") and CanSee(i)) then
        SetState(i, "chase")
        MoveTo(i, PlayerX(), PlayerY(), 2)
      elseif StateIs(i, "idle") or GetTimer(i) > 24 then
        SetState(i, "patrol")
        SetTimer(i, 0)
      else
        MoveTo(i, GetX(i) + (((i + frame) >> 1) & 2) - 1, GetY(i) + (((i + frame) >> 2) & 2) - 1, 1)
        SetTimer(i, GetTimer(i) + 1)
      end
      if GetAmmo(i) == 0 and not StateIs(i, "attack") then Reload(i, "rifle") end
      if StateIs(i, "flee") and d > 80 then Heal(i, 2, 100) end
    end
    TallyState(GetState(i))
  end
end
