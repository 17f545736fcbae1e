-- The same loop as loop.qsc; the native is a global function, the variables are globals.
function Add3(a, b, c) return a + b + c end
local best = math.huge
for run = 1, tonumber(arg[1] or "5") do
  local t0 = os.clock()
  i = 0
  sum = 0
  while i < 100000 do
    sum = (sum + Add3(i, 2, 3) * 2 - i // 3) & 65535
    i = i + 1
  end
  local t = os.clock() - t0
  if t < best then best = t end
end
print(string.format("%.6f %d", best, sum))
